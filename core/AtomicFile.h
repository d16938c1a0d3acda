#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Files
{

// Who a written file is handed to (root writing on behalf of a user).
struct FileOwner
{
    uid_t uid;
    gid_t gid;
};

// Replaces `path` with `data` so that a reader sees either the old file or
// the whole new one, also across a crash: a temporary in the same folder
// (created exclusively with `mode`), written whole, flushed, renamed over the
// path, then the folder flushed. On failure the temporary is gone, the old
// file is untouched and errno tells why. Nothing is logged.
bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         const std::optional<FileOwner>& owner = std::nullopt);

// The name every temporary of `path` begins with: a hidden sibling
// ".<name>.tmp-", so that a crashed writer's leftovers can be found.
std::string atomicTemporaryPrefix(const std::string& path);

// Removes the leftover temporaries of `path`. Only for a caller that holds
// the path's writer lock: another writer's live temporary would go too.
void removeAtomicTemporaries(const std::string& path);

} // namespace Files
