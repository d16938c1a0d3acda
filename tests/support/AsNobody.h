#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace TestSupport
{

// The unprivileged user (and group) "nobody".
constexpr uid_t nobodyId = 65534;

// What a child that ran as nobody left.
struct NobodyOutcome
{
    // It ended by its own exit, not by a signal (or was never started).
    bool exited = false;
    // 100: it could not become nobody.
    int exitCode = -1;
    // What it handed back.
    std::string output;
};

// Runs `body` in a forked child of this process (its state a copy of the
// test's) that first becomes nobody with no supplementary groups; the code
// `body` answers is the child's exit code, `output` what it hands back.
// Waits for the child's end.
NobodyOutcome asNobody(const std::function<int(std::string& output)>& body);

} // namespace TestSupport
