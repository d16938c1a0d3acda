#include "tests/support/ChildRun.h"

#include "core/Process.h"

#include <climits>
#include <csignal>
#include <unistd.h>

namespace TestSupport
{

std::string ChildOutcome::transcript() const
{
    std::string text = timedOut ? "killed at the end of its time limit\n"
                                : "exit code " + std::to_string(exitCode) + "\n";
    for (const std::string& line : output)
        text += "out: " + line + "\n";
    for (const std::string& line : error)
        text += "err: " + line + "\n";
    return text;
}

namespace
{

bool launch(Utils::Process& process, const std::string& executable, const std::vector<std::string>& arguments)
{
    process.setExecutable(executable);
    for (const std::string& argument : arguments)
        process.addArgument(argument);
    if (!process.start())
        return false;
    process.closeInput();
    return true;
}

} // namespace

ChildOutcome runChild(const std::string& executable, const std::vector<std::string>& arguments)
{
    Utils::Process process;
    if (!launch(process, executable, arguments))
        return ChildOutcome{};
    return finishChild(process);
}

ChildOutcome runChild(const std::string& executable, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds limit)
{
    Utils::Process process;
    if (!launch(process, executable, arguments))
        return ChildOutcome{};
    const bool ended = process.waitForExitTimeout(static_cast<uint32_t>(limit.count()));
    if (!ended)
        process.terminate(128 + SIGKILL);
    ChildOutcome outcome = finishChild(process);
    outcome.timedOut = !ended;
    return outcome;
}

ChildOutcome finishChild(Utils::Process& process)
{
    ChildOutcome outcome;
    outcome.started = true;
    process.waitForExit();
    outcome.exitCode = process.exitCode();
    std::string line;
    while (process.readOutputLine(line))
        outcome.output.push_back(line);
    while (process.readErrorLine(line))
        outcome.error.push_back(line);
    return outcome;
}

std::string ownExecutable()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

} // namespace TestSupport
