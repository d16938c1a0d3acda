#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// Real processes in tests: the test program runs itself again with
// "--kiv-child=ROLE args...", and the role registered under that name runs
// instead of the tests; its return value is the process's exit code.
namespace TestSupport
{

using ChildMain = int (*)(const std::vector<std::string>& args);

// Registers a role; meant for a namespace-scope object in a test file.
struct ChildRole
{
    ChildRole(const char* name, ChildMain main);
};

// Called by the test main: when argv asks for a role, runs it and gives its
// exit code; nothing otherwise.
std::optional<int> runChildRoleIfAsked(int argc, char** argv);

struct ChildOptions
{
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment; // set in the child
    std::optional<uid_t> asUser;          // through setpriv, groups cleared
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE
    bool ignoreFileSizeSignal = false;    // SIGXFSZ ignored: writes fail with EFBIG
    int startGate = -1;                   // a pipe's read end: the role may wait on it (waitForStart)
};

// Starts the role; the child's pid, or -1.
pid_t startChild(const std::string& role, const ChildOptions& options);
// The raw wait status of a child started above.
int waitChild(pid_t pid);
// Starts, waits and gives the exit code (or 128 + signal).
int runChild(const std::string& role, const ChildOptions& options);

// What a bounded run came to.
struct BoundedOutcome
{
    int exitCode = -1; // as runChild gives it; -1 when the run was stopped
    bool overTime = false;
    bool overMemory = false;
    uint64_t peakResidentBytes = 0; // the largest resident size seen
};

// Bounds for a role that must end at once with little memory: far above a
// quiet run of an AddressSanitizer build (a few hundred milliseconds, some
// 50 MiB, and some seconds on a machine with 40 processes to each core's
// one), yet a hang or an endless read into memory reaches them.
constexpr std::chrono::milliseconds boundedChildTime = std::chrono::seconds(60);
constexpr uint64_t boundedChildResident = uint64_t{1} << 30;

// Starts the role and waits for it, but kills it once it has run longer
// than `time` or holds more than `residentBytes` in memory: a fault that
// would hang or eat the machine's memory fails its test instead.
BoundedOutcome runChildBounded(const std::string& role, const ChildOptions& options,
                               std::chrono::milliseconds time = boundedChildTime,
                               uint64_t residentBytes = boundedChildResident);

// In a child: blocks until the parent closes the gate's write end.
void waitForStart();

// Whether setpriv can run this test program as `uid` (root, and a program
// path that user can reach); the reason when not.
std::optional<std::string> cannotRunAsUser(uid_t uid);

} // namespace TestSupport
