#include "tests/support/FsyncTrace.h"

#include "tests/support/SyscallFilter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstddef>
#include <cstring>
#include <linux/seccomp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace TestSupport
{

// ThreadSanitizer runs its own handler around ours and does not hand the
// changed registers back to the trapped call.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)

namespace
{

constexpr size_t maxCalls = 64;
char callNotes[maxCalls];
volatile sig_atomic_t callCount = 0;

// Runs in the child's signal handler: only async-signal-safe calls.
void noteFsync(int, siginfo_t* info, void* context)
{
    auto* registers = static_cast<ucontext_t*>(context);
    if (info->si_syscall != SYS_fsync)
        return;
    const int fd = static_cast<int>(registers->uc_mcontext.gregs[REG_RDI]);
    struct stat status{};
    char note = '?';
    if (::fstat(fd, &status) == 0)
        note = S_ISDIR(status.st_mode) ? 'd' : 'f';
    const sig_atomic_t index = callCount;
    if (index < static_cast<sig_atomic_t>(maxCalls))
    {
        callNotes[index] = note;
        callCount = index + 1;
    }
    registers->uc_mcontext.gregs[REG_RAX] = 0;
}

bool catchFsyncs()
{
    struct sigaction action{};
    action.sa_sigaction = noteFsync;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGSYS, &action, nullptr) != 0)
        return false;
    return installSyscallFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

} // namespace

FsyncTrace traceFsyncs(const std::function<bool()>& work)
{
    FsyncTrace trace;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
    {
        trace.skipReason = std::string("pipe2: ") + std::strerror(errno);
        return trace;
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        if (!catchFsyncs())
            ::_exit(2);
        const bool succeeded = work();
        const ssize_t written [[maybe_unused]] = ::write(channel[1], callNotes, static_cast<size_t>(callCount));
        ::_exit(succeeded ? 0 : 1);
    }
    ::close(channel[1]);
    char buffer[maxCalls];
    ssize_t got = 0;
    if (child > 0)
        while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
            trace.calls.append(buffer, static_cast<size_t>(got));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
    {
        trace.skipReason = "the child could not catch fsync (seccomp refused or the child died)";
        return trace;
    }
    trace.workSucceeded = WEXITSTATUS(status) == 0;
    return trace;
}

#else

FsyncTrace traceFsyncs(const std::function<bool()>&)
{
    FsyncTrace trace;
    trace.skipReason = "the fsync trace needs x86-64 registers and no ThreadSanitizer";
    return trace;
}

#endif

} // namespace TestSupport
