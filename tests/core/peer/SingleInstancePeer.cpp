// A second program for the single-instance tests:
//   single_instance_peer IDENTIFIER POLL_MS [no-sockets]
// prints "first" or "later"; a later copy signals and ends; a first copy
// polls for POLL_MS and prints "activated N". With "no-sockets" it first
// uses up its descriptors, so the guard cannot make a socket.

#include "core/SingleInstance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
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

void useUpDescriptors()
{
    const rlimit limit{32, 32};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    while (::dup(STDERR_FILENO) >= 0)
    {
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (argc > 3 && std::strcmp(argv[3], "no-sockets") == 0)
        useUpDescriptors();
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
