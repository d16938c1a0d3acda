#pragma once

#include <chrono>

namespace Files
{

// Takes the exclusive lock of the lock file open (read and write) on `fd`,
// waiting at most `wait`; closing the descriptor, or the process ending,
// lets it go. Every taker must come through here, each with an open of its
// own (a process or a thread alike).
//
// The lock is taken in turn: two byte locks of the file's open file
// description make it, a turn and the lock itself. A waiter first takes the
// turn, then sleeps in the kernel's wait for the lock, and lets the turn go
// once it holds the lock. Whoever lets the lock go and wants it straight back
// queues for the turn behind that waiter, so holders that take the lock again
// at once can never keep a waiter out, however busy the machine.
//
// A wait is cut at its end by a timer signal aimed at the calling thread
// alone (a real-time signal whose handler does nothing), so no other
// thread's calls are interrupted.
//
// A waiter that stopped while it held the turn (a process halted in a
// terminal) would keep everyone out although the lock itself is free: one
// that never had its turn looks at the lock once more at its deadline and
// takes it when it is free.
//
// 0 when the lock is held; else the errno, EWOULDBLOCK when the wait ran out.
int lockFairly(int fd, std::chrono::milliseconds wait);

// What kept a wait that ran out from the lock.
enum EFairLockHindrance
{
    flhNone,
    flhLock,         // it had its turn; the lock was held for the whole wait
    flhTurnAndLock,  // another waiter kept the turn, and the lock was held at the end
};

// The same; `hindrance` tells, when the wait ran out, which of the two it
// could not have.
int lockFairly(int fd, std::chrono::milliseconds wait, EFairLockHindrance& hindrance);

// Whether the lock call's error says that the file system keeps no byte
// locks at all (some network and FUSE file systems), rather than that the
// lock is taken.
bool meansNoByteLocks(int error);

} // namespace Files
