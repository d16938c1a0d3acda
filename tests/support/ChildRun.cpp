#include "tests/support/ChildRun.h"

#include "core/Process.h"

#include <climits>
#include <unistd.h>

namespace TestSupport
{

std::string ChildOutcome::transcript() const
{
    std::string text = "exit code " + std::to_string(exitCode) + "\n";
    for (const std::string& line : output)
        text += "out: " + line + "\n";
    for (const std::string& line : error)
        text += "err: " + line + "\n";
    return text;
}

ChildOutcome runChild(const std::string& executable, const std::vector<std::string>& arguments)
{
    Utils::Process process;
    process.setExecutable(executable);
    for (const std::string& argument : arguments)
        process.addArgument(argument);
    if (!process.start())
        return ChildOutcome{};
    process.closeInput();
    return finishChild(process);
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
