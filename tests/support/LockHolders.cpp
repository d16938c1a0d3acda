#include "tests/support/LockHolders.h"

#include "core/FairFileLock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SyscallFilter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{

namespace
{

constexpr const char* holderRole = "stopped-lock-holder";
constexpr const char* refuserRole = "without-byte-locks";

// Takes the lock of argument 1, stops itself, and ends once let go on.
const ChildRole holder(holderRole, [](const std::vector<std::string>& args) {
    const int fd = ::open(args.at(0).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || Files::lockFairly(fd, std::chrono::minutes(1)) != 0)
        return 1;
    ::raise(SIGSTOP);
    return 0;
});

// Runs its arguments as a command with byte locks refused.
const ChildRole refuser(refuserRole, [](const std::vector<std::string>& args) {
    if (args.empty() || !refuseByteLocks())
        return 126;
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    return 127;
});

std::string selfPath()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

StoppedLockHolder::StoppedLockHolder(const std::string& lockFile)
{
    ChildOptions options;
    options.args = {lockFile};
    FPid = startChild(holderRole, options);
    if (FPid <= 0)
        return;
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(FPid, &status, WUNTRACED)) < 0 && errno == EINTR)
    {
    }
    if (waited == FPid && WIFSTOPPED(status))
        FStopped = true;
    else if (waited == FPid)
        FPid = -1; // ended without the lock: reaped already
}

StoppedLockHolder::~StoppedLockHolder()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGKILL);
    waitChild(FPid);
}

void StoppedLockHolder::resume()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGCONT);
    waitChild(FPid);
    FPid = -1;
    FStopped = false;
}

bool refuseByteLocks()
{
    constexpr uint32_t refused = SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA);
    // The command is fcntl's second argument; its low half is enough on x86-64.
    constexpr uint32_t commandOffset = offsetof(seccomp_data, args) + sizeof(uint64_t);
    return installSyscallFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, commandOffset),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLKW, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, refused),
    });
}

std::vector<std::string> withoutByteLocks(const std::vector<std::string>& command)
{
    std::vector<std::string> line = {selfPath(), std::string("--kiv-child=") + refuserRole};
    line.insert(line.end(), command.begin(), command.end());
    return line;
}

} // namespace TestSupport
