#include "core/AsideCopy.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace Files
{

namespace
{
constexpr int maxAsideCopies = 10000;
}

std::string moveAside(const std::string& path)
{
    for (int number = 1; number <= maxAsideCopies; ++number)
    {
        const std::string aside = path + ".damaged." + std::to_string(number);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

} // namespace Files
