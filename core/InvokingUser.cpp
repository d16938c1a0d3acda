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

struct Invoker
{
    uid_t uid;
    bool throughPkexec;
};

// A sudo started inside a pkexec session names the later, nearer user.
std::optional<Invoker> invoker()
{
    if (geteuid() != 0)
        return std::nullopt;
    struct Source
    {
        const char* variable;
        bool throughPkexec;
    };
    for (const Source source : {Source{"SUDO_UID", false}, Source{"PKEXEC_UID", true}})
    {
        const char* text = std::getenv(source.variable);
        if (!text || !*text)
            continue;
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (errno != 0 || *end != '\0' || value == 0 || value >= static_cast<unsigned long>(UINT_MAX))
            continue;
        return Invoker{static_cast<uid_t>(value), source.throughPkexec};
    }
    return std::nullopt;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::optional<uid_t> invokingUser()
{
    if (const std::optional<Invoker> found = invoker())
        return found->uid;
    return std::nullopt;
}

std::string userHome()
{
    const std::optional<Invoker> found = invoker();
    std::string home = environment("HOME");
    // sudo -E keeps the user's HOME and plain sudo means root's; pkexec
    // always gives root's, which is never what its user asked for.
    if (found && found->throughPkexec && (home.empty() || home == homeFolder(geteuid())))
        home.clear();
    if (home.empty())
        home = homeFolder(found ? found->uid : getuid()).value_or(std::string());
    return home;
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
