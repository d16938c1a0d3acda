#include "core/AsideCopy.h"

#include "core/ErrnoText.h"
#include "core/UserNotice.h"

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

std::string setAsideDamaged(const DamagedFile& file, const std::string& then, const std::string& otherwise)
{
    const std::string damaged = file.what + " " + file.path + " is damaged (" + file.reason + ")";
    const std::string aside = moveAside(file.path);
    if (aside.empty())
    {
        const int error = errno;
        Log::logAndTellUser(Log::levError, file.function,
                            damaged + " and cannot be renamed aside: " + Utils::errnoText(error) + "; " + otherwise);
        errno = error;
        return aside;
    }
    Log::logAndTellUser(Log::levError, file.function, damaged + "; kept as " + aside + ", " + then);
    return aside;
}

} // namespace Files
