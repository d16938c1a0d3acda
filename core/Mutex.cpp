#include "core/Mutex.h"

#include <algorithm>
#include <chrono>

namespace Threads
{

bool Mutex::tryLock(int32_t timeoutMs)
{
    if (FLock.try_lock())
        return true;
    // A monotonic deadline: a change of the wall clock neither cuts the wait
    // short nor stretches it.
    const auto wait = std::chrono::milliseconds(std::max<int32_t>(timeoutMs, 1));
    return FLock.try_lock_until(std::chrono::steady_clock::now() + wait);
}

} // namespace Threads
