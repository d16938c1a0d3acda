// The lock file's lock taken in turn: by a waiter among processes that let
// it go and take it again at once, and by threads that wait side by side.

#include "core/FairFileLock.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// As long as the settings wait for their lock.
constexpr std::chrono::milliseconds fullWait = std::chrono::seconds(5);
constexpr int retakers = 3;
constexpr auto retakerHold = std::chrono::milliseconds(50);
constexpr int waiterRounds = 10;

// Whether the two masks hold the same signals.
bool sameMask(const sigset_t& one, const sigset_t& other)
{
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
        if (sigismember(&one, signal) != sigismember(&other, signal))
            return false;
    return true;
}

int openLock(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Holds the lock (argument 1) for a moment, lets it go and asks for it again
// at once, until it is killed; the file named by argument 2 appears once it
// has taken the lock a second time. Ends with 1 when it was kept out for a
// whole wait.
const TestSupport::ChildRole retaker("lock-retaker", [](const std::vector<std::string>& args) {
    int fd = openLock(args.at(0));
    if (fd < 0 || Files::lockFairly(fd, fullWait) != 0)
        return 1;
    for (bool first = true;; first = false)
    {
        std::this_thread::sleep_for(retakerHold);
        // Opened while the lock is still held, so that nothing lies between
        // letting it go and asking for it again.
        const int next = openLock(args.at(0));
        ::close(fd);
        fd = next;
        if (fd < 0 || Files::lockFairly(fd, fullWait) != 0)
            return 1;
        if (first && !std::ofstream(args.at(1)).put('\n'))
            return 2;
    }
});

// Kills and reaps the children it was given at the end of the scope.
class ChildrenKilledAtEnd
{
public:
    ~ChildrenKilledAtEnd()
    {
        for (const pid_t pid : FChildren)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : FChildren)
            TestSupport::waitChild(pid);
    }
    void add(pid_t pid) { FChildren.push_back(pid); }
    // Whether one of them has ended by itself (it stays to be reaped).
    bool oneEnded() const
    {
        for (const pid_t pid : FChildren)
        {
            siginfo_t ended{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == pid)
                return true;
        }
        return false;
    }

private:
    std::vector<pid_t> FChildren;
};

} // namespace

// Between two holds of processes that take the lock again at once it is free
// only for a moment: a waiter that looked in between pauses missed those
// moments for its whole wait, one that holds the turn is next.
TEST(FairFileLock, AWaiterGetsItsTurnAmongProcessesThatRetakeTheLockAtOnce)
{
    TestSupport::TempDir folder;
    const std::string lockFile = folder.file("settings.lock");
    ChildrenKilledAtEnd children;
    std::vector<std::string> marks;
    for (int i = 0; i < retakers; ++i)
    {
        marks.push_back(folder.file("started" + std::to_string(i)));
        TestSupport::ChildOptions options;
        options.args = {lockFile, marks.back()};
        const pid_t pid = TestSupport::startChild("lock-retaker", options);
        ASSERT_GT(pid, 0);
        children.add(pid);
    }
    const auto allStarted = [&marks] {
        for (const std::string& mark : marks)
            if (!std::filesystem::exists(mark))
                return false;
        return true;
    };
    while (!allStarted() && !children.oneEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(allStarted()) << "one of the processes was kept out before it held the lock twice";

    for (int round = 0; round < waiterRounds; ++round)
    {
        const int fd = openLock(lockFile);
        ASSERT_GE(fd, 0);
        const int error = Files::lockFairly(fd, fullWait);
        ::close(fd);
        ASSERT_EQ(error, 0) << "round " << round << ": " << std::strerror(error);
        // A pause, so that each round comes in afresh among the processes.
        std::this_thread::sleep_for(retakerHold);
    }
    EXPECT_FALSE(children.oneEnded()) << "one of the processes was kept out";
}

// Each waiter is woken at its own deadline by a signal of its own: threads
// waiting side by side all end, a thread that blocks every signal included
// (its mask comes back as it was), and a thread blocked in a read elsewhere
// is never interrupted.
TEST(FairFileLock, ThreadsWaitingSideBySideEachEndAtTheirOwnDeadline)
{
    TestSupport::TempDir folder;
    const std::string lockFile = folder.file("settings.lock");
    const int holder = openLock(lockFile);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(Files::lockFairly(holder, std::chrono::milliseconds(0)), 0);

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    std::future<ssize_t> reader = std::async(std::launch::async, [&pipeEnds] {
        char byte = 0;
        return ::read(pipeEnds[0], &byte, 1); // EINTR would show as -1
    });

    struct Outcome
    {
        int error = 0;
        Clock::duration waited{};
        bool maskKept = false;
    };
    const struct
    {
        std::chrono::milliseconds wait;
        bool blocksSignals;
    } cases[] = {{std::chrono::milliseconds(300), false},
                 {std::chrono::milliseconds(600), true},
                 {std::chrono::milliseconds(900), false}};
    std::vector<std::future<Outcome>> outcomes;
    for (const auto& c : cases)
        outcomes.push_back(std::async(std::launch::async, [c, &lockFile] {
            sigset_t mask;
            if (c.blocksSignals)
                sigfillset(&mask);
            else
                sigemptyset(&mask);
            sigset_t before;
            ::pthread_sigmask(SIG_SETMASK, &mask, &before);
            ::pthread_sigmask(SIG_SETMASK, nullptr, &before); // as the system keeps it
            Outcome outcome;
            const int fd = openLock(lockFile);
            const Clock::time_point start = Clock::now();
            outcome.error = fd < 0 ? errno : Files::lockFairly(fd, c.wait);
            outcome.waited = Clock::now() - start;
            sigset_t after;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
            outcome.maskKept = sameMask(before, after);
            if (fd >= 0)
                ::close(fd);
            return outcome;
        }));
    // A waiter that nothing woke would wait for ever: the holder lets go
    // after a minute, and such a waiter shows with the lock in hand.
    for (std::future<Outcome>& outcome : outcomes)
        if (outcome.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
            break;
    ::close(holder);
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        SCOPED_TRACE(cases[i].wait.count());
        const Outcome outcome = outcomes[i].get();
        EXPECT_EQ(outcome.error, EWOULDBLOCK) << std::strerror(outcome.error);
        EXPECT_GE(outcome.waited, cases[i].wait);
        EXPECT_TRUE(outcome.maskKept);
    }
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    EXPECT_EQ(reader.get(), 1) << "the reading thread was interrupted";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

namespace
{

constexpr off_t turnByte = 0;

// The kind of lock another open file description holds on the byte, from a
// look of our own (F_UNLCK when none).
short heldOn(const std::string& path, off_t byte)
{
    const int fd = openLock(path);
    struct flock question{};
    question.l_type = F_WRLCK;
    question.l_whence = SEEK_SET;
    question.l_start = byte;
    question.l_len = 1;
    const bool asked = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &question) == 0;
    if (fd >= 0)
        ::close(fd);
    return asked ? question.l_type : static_cast<short>(-1);
}

// Waits (a minute at most) until another holds the turn.
bool turnTakenWithin(const std::string& path)
{
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (heldOn(path, turnByte) != F_WRLCK)
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits in lockFairly with the file given, until killed.
const TestSupport::ChildRole waiter("lock-waiter", [](const std::vector<std::string>& args) {
    const int fd = openLock(args.at(0));
    return fd >= 0 && Files::lockFairly(fd, std::chrono::minutes(10)) == 0 ? 0 : 1;
});

} // namespace

// The turn is what keeps a later contender behind a waiter: while the waiter
// sleeps in the kernel's wait for the lock it holds the turn, as a look from
// another descriptor shows, and a contender that comes after it has the lock
// only after the waiter had it.
TEST(FairFileLock, AWaiterHoldsTheTurnAndALaterContenderComesAfterIt)
{
    TestSupport::TempDir folder;
    const std::string lockFile = folder.file("settings.lock");
    const int holder = openLock(lockFile);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(Files::lockFairly(holder, std::chrono::milliseconds(0)), 0);
    ASSERT_EQ(heldOn(lockFile, turnByte), F_UNLCK) << "a holder keeps no turn";

    std::mutex orderMutex;
    std::vector<std::string> order;
    const auto take = [&](const std::string& name) {
        const int fd = openLock(lockFile);
        const int error = fd < 0 ? errno : Files::lockFairly(fd, std::chrono::minutes(1));
        {
            const std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(error == 0 ? name : name + " failed: " + std::strerror(error));
        }
        // Held a moment, so that one who took it out of turn shows first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fd >= 0)
            ::close(fd);
    };
    std::future<void> first = std::async(std::launch::async, take, std::string("waiter"));
    const bool turnHeld = turnTakenWithin(lockFile);
    EXPECT_TRUE(turnHeld) << "the waiter does not hold the turn while it waits";
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the waiter did not wait";

    std::future<void> second = std::async(std::launch::async, take, std::string("contender"));
    // Time for the contender to queue; it comes after the waiter either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(holder);
    first.get();
    second.get();
    EXPECT_EQ(order, (std::vector<std::string>{"waiter", "contender"}));
}

// A waiter stopped while it holds the turn (a process halted in a terminal)
// does not keep the lock away once it is free: the next waiter takes it at
// its deadline. A wait that runs out tells which it could not have: the
// lock alone after its turn, or the turn and then the lock.
TEST(FairFileLock, AStoppedHolderOfTheTurnDoesNotKeepAFreeLockAway)
{
    TestSupport::TempDir folder;
    const std::string lockFile = folder.file("settings.lock");
    const int holder = openLock(lockFile);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(Files::lockFairly(holder, std::chrono::milliseconds(0)), 0);
    const std::chrono::milliseconds wait(300);
    const int next = openLock(lockFile);
    ASSERT_GE(next, 0);
    Files::EFairLockHindrance hindrance = Files::flhNone;
    EXPECT_EQ(Files::lockFairly(next, wait, hindrance), EWOULDBLOCK);
    EXPECT_EQ(hindrance, Files::flhLock);
    EXPECT_EQ(heldOn(lockFile, turnByte), F_UNLCK) << "a waiter that gave up keeps no turn";

    ChildrenKilledAtEnd children;
    TestSupport::ChildOptions options;
    options.args = {lockFile};
    const pid_t stalled = TestSupport::startChild("lock-waiter", options);
    ASSERT_GT(stalled, 0);
    children.add(stalled);
    ASSERT_TRUE(turnTakenWithin(lockFile));
    ASSERT_EQ(::kill(stalled, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stalled, &status, WUNTRACED), stalled);
    ASSERT_TRUE(WIFSTOPPED(status));

    EXPECT_EQ(Files::lockFairly(next, wait, hindrance), EWOULDBLOCK);
    EXPECT_EQ(hindrance, Files::flhTurnAndLock);

    ::close(holder);
    EXPECT_EQ(Files::lockFairly(next, wait, hindrance), 0) << "the free lock was kept away by the stopped turn";
    EXPECT_EQ(hindrance, Files::flhNone);
    EXPECT_EQ(heldOn(lockFile, 1), F_WRLCK);
    ::close(next);
}
