#include "core/Mutex.h"

#include <algorithm>
#include <chrono>

namespace Threads
{

bool Mutex::tryLock(int32_t timeoutMs)
{
    if (FLock.try_lock())
        return true;
    const auto wait = std::chrono::milliseconds(std::max<int32_t>(timeoutMs, 1));
#if defined(__SANITIZE_THREAD__)
    // GCC 12's thread sanitizer does not see pthread_mutex_clocklock, which a
    // steady deadline uses, and then reports the unlock as a misuse; its
    // build waits on the wall clock instead.
    return FLock.try_lock_until(std::chrono::system_clock::now() + wait);
#else
    // A monotonic deadline: a change of the wall clock neither cuts the wait
    // short nor stretches it.
    return FLock.try_lock_until(std::chrono::steady_clock::now() + wait);
#endif
}

} // namespace Threads
