#include "core/LogFileTarget.h"

#include <sys/stat.h>

namespace Log
{

namespace
{

std::string refusedKind(mode_t mode)
{
    if (S_ISREG(mode) || S_ISCHR(mode))
        return {};
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a directory";
    return "another kind of file";
}

} // namespace

bool mayDeleteLogTarget(const std::string& path)
{
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
}

std::string refusedLogTarget(const std::string& path)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return {}; // missing (or a dangling link): a new file is made
    return refusedKind(status.st_mode);
}

std::string refusedLogDescriptor(int descriptor)
{
    struct stat status{};
    if (::fstat(descriptor, &status) != 0)
        return "not examinable";
    return refusedKind(status.st_mode);
}

} // namespace Log
