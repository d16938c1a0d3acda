#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Utils
{
class Process;
}

namespace TestSupport
{

// What a finished child left behind.
struct ChildOutcome
{
    bool started = false;
    // Killed (with its process group) at the end of its time limit.
    bool timedOut = false;
    // 128 + the signal when a signal ended it.
    uint32_t exitCode = 0;
    std::vector<std::string> output;
    std::vector<std::string> error;

    // Both streams, one line each, for failure messages.
    std::string transcript() const;
};

// Runs the program (looked up on PATH when the name holds no "/") with the
// arguments and waits for its end, gathering its standard output and error.
ChildOutcome runChild(const std::string& executable, const std::vector<std::string>& arguments);
// The same with a time limit: a child that has not ended by then is killed
// with its whole process group, so a hung program fails its test at once
// instead of holding it until the test runner's own limit.
ChildOutcome runChild(const std::string& executable, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds limit);

// Waits for a started child's end and gathers what it wrote.
ChildOutcome finishChild(Utils::Process& process);

// The running test program's own path (from /proc/self/exe).
std::string ownExecutable();

} // namespace TestSupport
