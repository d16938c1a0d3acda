#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{

namespace
{

constexpr int gateDescriptor = 3;
constexpr const char* roleFlag = "--kiv-child=";

std::map<std::string, ChildMain>& roles()
{
    static std::map<std::string, ChildMain> registered;
    return registered;
}

std::string selfPath()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

ChildRole::ChildRole(const char* name, ChildMain main)
{
    roles()[name] = main;
}

std::optional<int> runChildRoleIfAsked(int argc, char** argv)
{
    if (argc < 2 || std::strncmp(argv[1], roleFlag, std::strlen(roleFlag)) != 0)
        return std::nullopt;
    const auto found = roles().find(argv[1] + std::strlen(roleFlag));
    if (found == roles().end())
        return 125;
    return found->second(std::vector<std::string>(argv + 2, argv + argc));
}

pid_t startChild(const std::string& role, const ChildOptions& options)
{
    // Everything the child needs is built before fork: only exec-safe calls after it.
    const std::string self = selfPath();
    std::vector<std::string> arguments;
    if (options.asUser)
    {
        const std::string id = std::to_string(*options.asUser);
        arguments = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    arguments.push_back(self);
    arguments.push_back(roleFlag + role);
    arguments.insert(arguments.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment)
        variables[name] = value;
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (options.startGate == gateDescriptor)
    {
        // dup2 onto itself would leave a close-on-exec flag in place.
        if (::fcntl(gateDescriptor, F_SETFD, 0) != 0)
            ::_exit(126);
    }
    else if (options.startGate >= 0)
    {
        if (::dup2(options.startGate, gateDescriptor) < 0)
            ::_exit(126);
    }
    else
        ::close(gateDescriptor);
    if (options.fileSizeLimit)
    {
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

int waitChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

int runChild(const std::string& role, const ChildOptions& options)
{
    const pid_t pid = startChild(role, options);
    if (pid < 0)
        return -1;
    const int status = waitChild(pid);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

namespace
{

// VmRSS of a live process, from /proc; 0 when it cannot be read.
uint64_t residentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:")
        {
            uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

} // namespace

BoundedOutcome runChildBounded(const std::string& role, const ChildOptions& options, std::chrono::milliseconds time,
                               uint64_t limit)
{
    BoundedOutcome outcome;
    // Between fork and exec the child is a copy of this test program, whose
    // resident size after many tests says nothing of the role's: the child is
    // measured only from its exec on, which closes its copy of the witness's
    // write end (close-on-exec, and above the gate's descriptor, which the
    // child closes before).
    int witness[2];
    if (::pipe2(witness, O_CLOEXEC) != 0)
        return outcome;
    for (int& end : witness)
    {
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, gateDescriptor + 1);
        ::close(end);
        end = moved;
    }
    const auto deadline = std::chrono::steady_clock::now() + time;
    const pid_t pid = witness[0] < 0 || witness[1] < 0 ? -1 : startChild(role, options);
    ::close(witness[1]);
    char ignored = 0;
    while (pid > 0 && ::read(witness[0], &ignored, 1) < 0 && errno == EINTR)
    {
    }
    ::close(witness[0]);
    if (pid < 0)
        return outcome;
    int status = 0;
    for (;;)
    {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return outcome;
        const uint64_t resident = residentBytes(pid);
        outcome.peakResidentBytes = std::max(outcome.peakResidentBytes, resident);
        outcome.overMemory = resident > limit;
        outcome.overTime = std::chrono::steady_clock::now() > deadline;
        if (outcome.overMemory || outcome.overTime)
        {
            ::kill(pid, SIGKILL);
            waitChild(pid);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.exitCode = 128 + WTERMSIG(status);
    return outcome;
}

void waitForStart()
{
    char byte = 0;
    while (::read(gateDescriptor, &byte, 1) < 0 && errno == EINTR)
    {
    }
    ::close(gateDescriptor);
}

std::optional<std::string> cannotRunAsUser(uid_t uid)
{
    if (::geteuid() != 0)
        return "needs root to run a child as uid " + std::to_string(uid);
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        return "needs /usr/bin/setpriv (util-linux) to run a child as another user";
    ChildOptions options;
    options.asUser = uid;
    if (runChild("true", options) != 0)
        return "uid " + std::to_string(uid) + " cannot run this test program (a folder on its path is closed)";
    return std::nullopt;
}

namespace
{
const ChildRole trueRole("true", [](const std::vector<std::string>&) { return 0; });
}

} // namespace TestSupport
