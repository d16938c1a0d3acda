#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace Files
{

// Exclusion between processes that needs no byte locks, for file systems
// that keep none: the lock is a file made with O_EXCL that names its
// holder (process number and start time, so that a later process given
// the same number is not taken for it). A holder that ended leaves its file
// behind; the next taker takes it over. A live holder's file is never
// taken, however long it keeps it.
//
// Waits at most `wait`, looking again every few milliseconds. 0 when held;
// EWOULDBLOCK when a live holder kept it for the whole wait; else the errno.
int takeCreatedLock(const std::string& path, mode_t mode, std::chrono::milliseconds wait);

// Removes the lock file when it is still this process's own.
void dropCreatedLock(const std::string& path);

} // namespace Files
