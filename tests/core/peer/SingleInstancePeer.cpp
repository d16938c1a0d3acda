// A second program for the single-instance tests:
//   single_instance_peer IDENTIFIER POLL_MS [no-sockets]
// prints "first" or "later"; a later copy signals and ends; a first copy
// polls for POLL_MS and prints "activated N". With "no-sockets" the guard
// cannot make a socket.

#include "core/SingleInstance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{

class Peer : public Utils::SingleInstance
{
public:
    using SingleInstance::SingleInstance;
    void activated() override { ++FCount; }
    int FCount = 0;
};

// From now on socket(2) fails with EACCES (a seccomp filter), as it would
// under a confining security policy.
bool refuseSockets()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (argc > 3 && std::strcmp(argv[3], "no-sockets") == 0 && !refuseSockets())
        return 3;
    Peer guard(argv[1]);
    std::printf("%s\n", guard.isFirstInstance() ? "first" : "later");
    std::fflush(stdout);
    if (!guard.isFirstInstance())
    {
        guard.signal();
        return 0;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    while (std::chrono::steady_clock::now() < end)
    {
        guard.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("activated %d\n", guard.FCount);
    return 0;
}
