#include "core/ShellOpen.h"

#include "core/InvokingUser.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/TextConversion.h"

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils
{

namespace
{

// Started through a tiny fixed script so that the handler runs on after we
// return, detached from our pipes (a browser that writes to a pipe we have
// closed would be killed) and reaped by the system instead of becoming our
// zombie. The target reaches the handler as an argument of its own; the
// shell never parses it. 127 tells that the opener cannot be found.
constexpr const char* detachScript =
    "command -v \"$1\" >/dev/null 2>&1 || exit 127; \"$@\" </dev/null >/dev/null 2>&1 &";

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

} // namespace

bool shellOpen(const std::string& target, const std::string& directory)
{
    const std::string opener = openerProgram();
    Process process;
    if (const std::optional<uid_t> uid = invokingUser())
    {
        const std::optional<std::string> name = userName(*uid);
        if (!name)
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
        // sudo and pkexec drop the user's session directory, through which
        // the handler reaches the running desktop.
        const std::string runtimeDirectory = "/run/user/" + std::to_string(*uid);
        if (isDirectory(runtimeDirectory))
        {
            process.addArgument("/usr/bin/env");
            process.addArgument("XDG_RUNTIME_DIR=" + runtimeDirectory);
        }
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

bool shellOpen(const std::wstring& target, const std::wstring& directory)
{
    return shellOpen(toUtf8(target), toUtf8(directory));
}

} // namespace Utils
