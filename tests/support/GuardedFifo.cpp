#include "tests/support/GuardedFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{

GuardedFifo::GuardedFifo(std::string path, std::chrono::milliseconds bound)
    : FPath(std::move(path)), FMade(::mkfifo(FPath.c_str(), 0600) == 0)
{
    if (FMade)
        FGuard = std::thread(&GuardedFifo::guard, this, std::chrono::steady_clock::now() + bound);
}

GuardedFifo::~GuardedFifo()
{
    FStop = true;
    if (FGuard.joinable())
        FGuard.join();
}

void GuardedFifo::guard(std::chrono::steady_clock::time_point from)
{
    while (!FStop.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::chrono::steady_clock::now() < from)
            continue;
        // A non-blocking writer's open succeeds only while a reader waits.
        const int writer = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
        {
            ::close(writer);
            FFreed = true;
        }
    }
}

} // namespace TestSupport
