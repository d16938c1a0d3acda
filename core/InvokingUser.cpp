#include "core/InvokingUser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Utils
{

namespace
{

std::optional<passwd> passwordEntry(uid_t uid, std::vector<char>& buffer)
{
    buffer.assign(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return entry;
}

} // namespace

std::optional<uid_t> invokingUser()
{
    if (geteuid() != 0)
        return std::nullopt;
    for (const char* variable : {"PKEXEC_UID", "SUDO_UID"})
    {
        const char* text = std::getenv(variable);
        if (!text || !*text)
            continue;
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (errno != 0 || *end != '\0' || value == 0 || value >= static_cast<unsigned long>(UINT_MAX))
            continue;
        return static_cast<uid_t>(value);
    }
    return std::nullopt;
}

std::optional<std::string> userName(uid_t uid)
{
    std::vector<char> buffer;
    const std::optional<passwd> entry = passwordEntry(uid, buffer);
    if (!entry)
        return std::nullopt;
    return std::string(entry->pw_name);
}

std::optional<std::string> homeFolder(uid_t uid)
{
    std::vector<char> buffer;
    const std::optional<passwd> entry = passwordEntry(uid, buffer);
    if (!entry || !entry->pw_dir)
        return std::nullopt;
    return std::string(entry->pw_dir);
}

std::optional<gid_t> primaryGroup(uid_t uid)
{
    std::vector<char> buffer;
    if (const std::optional<passwd> entry = passwordEntry(uid, buffer))
        return entry->pw_gid;
    // sudo tells the group even for a user the password file does not know.
    if (const char* text = std::getenv("SUDO_GID"); text && *text)
    {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (errno == 0 && *end == '\0' && value < static_cast<unsigned long>(UINT_MAX))
            return static_cast<gid_t>(value);
    }
    return std::nullopt;
}

} // namespace Utils
