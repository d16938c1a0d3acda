#include "tests/support/Gate.h"

namespace TestSupport
{

void Gate::pass()
{
    std::unique_lock<std::mutex> lock(FMutex);
    ++FArrivals;
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, FPatience, [this] { return FOpen; }))
        FLapsed = true;
}

void Gate::open()
{
    const std::lock_guard<std::mutex> lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
}

bool Gate::waitForArrival(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, wait, [this] { return FArrivals > 0; });
}

int Gate::arrivals() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FArrivals;
}

bool Gate::holding() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return !FOpen && !FLapsed;
}

} // namespace TestSupport
