#pragma once

#include <string>
#include <sys/stat.h>

namespace TestSupport
{

// What stands at a path, unfollowed: kind and inode. A test compares the entry
// before and after a run to see that nothing replaced or rewrote it in place.
struct PathEntry
{
    mode_t mode = 0;
    ino_t inode = 0;
    bool operator==(const PathEntry&) const = default;
};

inline PathEntry pathEntryAt(const std::string& path)
{
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    return {status.st_mode, status.st_ino};
}

} // namespace TestSupport
