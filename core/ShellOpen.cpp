#include "core/ShellOpen.h"

#include "core/InvokingUser.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/TextConversion.h"

#include <cstdlib>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils
{

namespace
{

// Started through a tiny fixed script so that the handler runs on after we
// return, detached from our pipes (a browser that writes to a pipe we have
// closed would be killed) and reaped by the system instead of becoming our
// zombie. The script waits a moment for the handler: one that ends at once
// with an error (no application for the address, a browser that refuses to
// start) fails the open with its exit code; one still running then (a
// browser in the foreground) counts as opened. The target reaches the
// handler as an argument of its own; the shell never parses it. 127 tells
// that the opener cannot be found.
constexpr const char* detachScript =
    "command -v \"$1\" >/dev/null 2>&1 || exit 127\n"
    "\"$@\" </dev/null >/dev/null 2>&1 &\n"
    "opener=$!\n"
    "tries=0\n"
    "while [ $tries -lt 15 ]; do\n"
    "    sleep 0.1\n"
    "    kill -0 $opener 2>/dev/null || { wait $opener; exit $?; }\n"
    "    tries=$((tries + 1))\n"
    "done\n"
    "exit 0\n";

constexpr uint32_t detachTimeoutMs = 10000;
constexpr uint32_t openerNotFound = 127;

std::string openerProgram()
{
    const char* opener = std::getenv("KIVAPX_OPENER");
    return opener && *opener ? opener : "xdg-open";
}

std::string runuserProgram()
{
    for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser"})
        if (access(path, X_OK) == 0)
            return path;
    return "runuser";
}

bool isDirectory(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSocket(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool isOwnedBy(const std::string& path, uid_t uid)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && info.st_uid == uid;
}

bool isInside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/');
}

// The arguments of env that turn our environment (root's, as sudo or pkexec
// left it) into the invoking user's session: runuser already sets HOME,
// USER and LOGNAME, and DISPLAY and WAYLAND_DISPLAY pass as they are.
std::vector<std::string> sessionEnvironment(uid_t uid, const std::string& home)
{
    // env takes its options (the variables to drop) before the assignments.
    std::vector<std::string> dropped;
    std::vector<std::string> assigned;
    // sudo and pkexec drop the user's session directory, through which the
    // handler reaches the running desktop, and the address of the user's
    // session bus, through which it asks the desktop to open the target.
    const std::string runtimeDirectory = "/run/user/" + std::to_string(uid);
    if (isDirectory(runtimeDirectory))
    {
        assigned.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory);
        if (isSocket(runtimeDirectory + "/bus"))
            assigned.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtimeDirectory + "/bus");
    }
    else if (const char* ours = std::getenv("XDG_RUNTIME_DIR"); ours && *ours)
    {
        dropped.push_back("XDG_RUNTIME_DIR"); // root's, closed to the user
    }
    // Root's X authority file cannot be read by the user; without it the
    // user's own one in their home is used.
    if (const char* authority = std::getenv("XAUTHORITY"); authority && *authority && !isOwnedBy(authority, uid))
        dropped.push_back("XAUTHORITY");
    // Root's own folders would give the browser root's profile.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        if (const char* folder = std::getenv(variable); folder && *folder && !isInside(folder, home))
            dropped.push_back(variable);
    std::vector<std::string> arguments;
    for (const std::string& variable : dropped)
    {
        arguments.push_back("-u");
        arguments.push_back(variable);
    }
    arguments.insert(arguments.end(), assigned.begin(), assigned.end());
    return arguments;
}

} // namespace

bool shellOpen(const std::string& target, const std::string& directory)
{
    const std::string opener = openerProgram();
    Process process;
    if (const std::optional<uid_t> uid = invokingUser())
    {
        const std::optional<std::string> name = userName(*uid);
        const std::optional<std::string> home = homeFolder(*uid);
        if (!name || !home)
        {
            // Opening it as root instead would hand the desktop to root.
            LOG_GLOBAL(Log::levError, "Utils::shellOpen")
                << "the invoking user " << static_cast<uint32_t>(*uid) << " is unknown; not opening " << target;
            return false;
        }
        // runuser gives the handler the user's identity, groups and home.
        process.setExecutable(runuserProgram());
        process.addArgument("-u");
        process.addArgument(*name);
        process.addArgument("--");
        process.addArgument("/usr/bin/env");
        for (const std::string& argument : sessionEnvironment(*uid, *home))
            process.addArgument(argument);
        process.addArgument("/bin/sh");
    }
    else
    {
        process.setExecutable("/bin/sh");
    }
    process.addArgument("-c");
    process.addArgument(detachScript);
    process.addArgument("sh");
    process.addArgument(opener);
    process.addArgument(target);
    process.setWorkingDirectory(directory);

    if (!process.start())
        return false;
    if (!process.waitForExitTimeout(detachTimeoutMs))
    {
        LOG_GLOBAL(Log::levError, "Utils::shellOpen") << "the opener did not start in time: " << target;
        return false; // the process object ends it
    }
    if (process.exitCode() != 0)
    {
        std::string reason;
        process.readErrorLine(reason);
        LOG_GLOBAL(Log::levError, "Utils::shellOpen")
            << (process.exitCode() == openerNotFound ? "the opener cannot be found: " : "the opener failed: ")
            << opener << Log::sep << "exit code " << process.exitCode() << Log::sep << reason;
        return false;
    }
    LOG_GLOBAL(Log::levDebug, "Utils::shellOpen") << "opened " << target << " with " << opener;
    return true;
}

bool openerMayRefuseUs()
{
    if (geteuid() != 0 || invokingUser())
        return false;
    const char* opener = std::getenv("KIVAPX_OPENER");
    return !opener || !*opener;
}

bool shellOpen(const std::wstring& target, const std::wstring& directory)
{
    return shellOpen(toUtf8(target), toUtf8(directory));
}

} // namespace Utils
