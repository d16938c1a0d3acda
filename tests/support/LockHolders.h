#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport
{

// A process that holds a lock file's lock, taken as every taker takes it,
// and was then stopped with SIGSTOP, as a copy of the program halted in a
// terminal (Ctrl-Z) keeps it. Killed at the end of the object's life.
class StoppedLockHolder
{
public:
    explicit StoppedLockHolder(const std::string& lockFile);
    ~StoppedLockHolder();
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    // Whether it took the lock and stopped.
    bool holding() const { return FStopped; }
    // Lets it go on: it ends, and the lock is free once this returns.
    void resume();

private:
    pid_t FPid = -1;
    bool FStopped = false;
};

// Makes every byte-lock request of this process and of the programs it runs
// (fcntl's F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW) fail with ENOLCK,
// as on a file system that keeps no byte locks. It cannot be undone: only
// for a child. False when the system refused the filter.
bool refuseByteLocks();

// The command line that runs `command` (a program and its arguments) with
// byte locks refused: this test program in a role that refuses them and
// then runs the command.
std::vector<std::string> withoutByteLocks(const std::vector<std::string>& command);

} // namespace TestSupport
