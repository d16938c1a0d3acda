#pragma once

#include <cstdint>
#include <mutex>

namespace Threads
{

// A recursive lock: the thread that holds it may lock it again and must
// unlock it as often. Only the locking thread may unlock.
class Mutex
{
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { FLock.lock(); }
    void unlock() { FLock.unlock(); }

    // Waits up to `timeoutMs` (at least about 1 ms; a negative timeout counts
    // as 0) for the lock; true when it is held.
    bool tryLock(int32_t timeoutMs);

private:
    std::recursive_timed_mutex FLock;
};

} // namespace Threads
