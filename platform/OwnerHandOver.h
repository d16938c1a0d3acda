#pragma once

#include "core/AtomicFile.h"

#include <optional>
#include <string>

namespace Platform
{

// Creates `path` with its missing parents. Running as root for an invoking
// user whose own folder `home` is, the folders created below `home` are
// handed to that user; folders that existed keep their owner.
bool createDirectoriesFor(const std::string& path, const std::string& home);
// To whom files the program creates at `path` go: the invoking user when we
// run as root for one, `home` is that user's own folder and `path` lies
// below it; otherwise nobody (they stay with their creator).
std::optional<Files::FileOwner> handOverOwner(const std::string& path, const std::string& home);
// The invoking user and their group when we run as root for one; nobody
// otherwise. For what that user asked for by name wherever it lies (a backup
// image), not only below their own folder.
std::optional<Files::FileOwner> invokingOwner();
// Hands one file the program created below `home` to the invoking user, on
// the same terms.
void handOverFile(const std::string& path, const std::string& home);
// Not root: always true. As root: owned by root or the invoking user and
// not writable by group or others; otherwise false with the reason.
bool isSafeForRoot(const std::string& path, std::string& reason);

} // namespace Platform
