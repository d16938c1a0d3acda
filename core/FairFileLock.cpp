#include "core/FairFileLock.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace Files
{

namespace
{

constexpr off_t turnByte = 0;
constexpr off_t lockByte = 1;

constexpr long nanosecondsPerSecond = 1'000'000'000;

// After the deadline the timer fires again at this pace: a signal that came
// just before the thread entered a wait would otherwise leave it waiting for
// as long as the holder pleases.
constexpr long repeatNanoseconds = 10'000'000;

int wakeSignal()
{
    return SIGRTMIN + 2;
}

void ignoreWake(int)
{
}

// Once for the process. Without SA_RESTART, so that the signal ends a
// blocked lock request with EINTR instead of resuming it.
int installWakeHandler()
{
    static const int error = [] {
        struct sigaction action{};
        action.sa_handler = ignoreWake;
        sigemptyset(&action.sa_mask);
        return ::sigaction(wakeSignal(), &action, nullptr) == 0 ? 0 : errno;
    }();
    return error;
}

timespec monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec later(timespec time, std::chrono::milliseconds wait)
{
    const long long nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    time.tv_sec += static_cast<time_t>(nanoseconds / nanosecondsPerSecond);
    time.tv_nsec += static_cast<long>(nanoseconds % nanosecondsPerSecond);
    if (time.tv_nsec >= nanosecondsPerSecond)
    {
        ++time.tv_sec;
        time.tv_nsec -= nanosecondsPerSecond;
    }
    return time;
}

bool reached(const timespec& now, const timespec& deadline)
{
    return now.tv_sec != deadline.tv_sec ? now.tv_sec > deadline.tv_sec : now.tv_nsec >= deadline.tv_nsec;
}

// 0, or the errno of the request.
int setByte(int fd, off_t byte, short type, bool wait)
{
    struct flock request{};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = byte;
    request.l_len = 1;
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &request) == 0 ? 0 : errno;
}

bool heldElsewhere(int error)
{
    return error == EAGAIN || error == EACCES;
}

// Waits in the kernel for byte locks until one deadline. The timer that
// cuts the waits is made at the first wait that is needed and signals this
// thread only; the signal is let through to the thread (whatever its mask
// says) before the timer exists, and the timer is gone before the mask is
// back, so no signal of it outlives the object.
class DeadlineWait
{
public:
    explicit DeadlineWait(std::chrono::milliseconds wait) : FDeadline(later(monotonicNow(), wait)) {}

    ~DeadlineWait()
    {
        if (FTimerMade)
            ::timer_delete(FTimer);
        if (FMaskChanged)
            ::pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
    }

    DeadlineWait(const DeadlineWait&) = delete;
    DeadlineWait& operator=(const DeadlineWait&) = delete;

    // 0 when the byte's write lock is held; EWOULDBLOCK at the deadline.
    int lock(int fd, off_t byte)
    {
        int error = setByte(fd, byte, F_WRLCK, false);
        if (error == 0 || !heldElsewhere(error))
            return error;
        if ((error = arm()) != 0)
            return error;
        while ((error = setByte(fd, byte, F_WRLCK, true)) == EINTR)
            if (reached(monotonicNow(), FDeadline))
                return setByte(fd, byte, F_WRLCK, false) == 0 ? 0 : EWOULDBLOCK;
        return error;
    }

private:
    int arm()
    {
        if (FTimerMade)
            return 0;
        if (const int error = installWakeHandler(); error != 0)
            return error;
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal());
        if (const int error = ::pthread_sigmask(SIG_UNBLOCK, &wake, &FPreviousMask); error != 0)
            return error;
        FMaskChanged = true;
        struct sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = wakeSignal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &FTimer) != 0)
            return errno;
        FTimerMade = true;
        itimerspec when{};
        when.it_value = FDeadline;
        when.it_interval.tv_nsec = repeatNanoseconds;
        return ::timer_settime(FTimer, TIMER_ABSTIME, &when, nullptr) == 0 ? 0 : errno;
    }

    const timespec FDeadline;
    sigset_t FPreviousMask{};
    bool FMaskChanged = false;
    timer_t FTimer{};
    bool FTimerMade = false;
};

} // namespace

int lockFairly(int fd, std::chrono::milliseconds wait, EFairLockHindrance& hindrance)
{
    hindrance = flhNone;
    DeadlineWait waiting(wait);
    if (const int error = waiting.lock(fd, turnByte); error != 0)
    {
        if (error != EWOULDBLOCK)
            return error;
        // The turn's holder may have stopped while the lock is free.
        const int last = setByte(fd, lockByte, F_WRLCK, false);
        if (last == 0)
            return 0;
        if (!heldElsewhere(last))
            return last;
        hindrance = flhTurnAndLock;
        return EWOULDBLOCK;
    }
    const int error = waiting.lock(fd, lockByte);
    // Holding the lock, or giving up: either way the next waiter's turn.
    setByte(fd, turnByte, F_UNLCK, false);
    if (error == EWOULDBLOCK)
        hindrance = flhLock;
    return error;
}

int lockFairly(int fd, std::chrono::milliseconds wait)
{
    EFairLockHindrance hindrance = flhNone;
    return lockFairly(fd, wait, hindrance);
}

bool meansNoByteLocks(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

} // namespace Files
