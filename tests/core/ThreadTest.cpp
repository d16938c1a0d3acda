#include "core/Log.h"
#include "core/Mutex.h"
#include "core/Random.h"
#include "core/Thread.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A one-shot signal between threads; reset before it is used again.
class Signal
{
public:
    void raise()
    {
        std::lock_guard lock(FMutex);
        FRaised = true;
        FChanged.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FRaised; });
    }
    void reset()
    {
        std::lock_guard lock(FMutex);
        FRaised = false;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FRaised = false;
};

// Announces that its body runs, then waits to be released and returns `result`.
class GatedThread : public Threads::Thread
{
public:
    using Thread::Thread;
    ~GatedThread() override
    {
        release.raise();
        join();
    }

    uint32_t run() override
    {
        ++runs;
        kernelId = static_cast<uint32_t>(gettid());
        stopSeenAtStart = stopRequested();
        entered.raise();
        release.wait();
        return result;
    }

    Signal entered;
    Signal release;
    std::atomic<uint32_t> result{0};
    std::atomic<int> runs{0};
    std::atomic<uint32_t> kernelId{0};
    std::atomic<bool> stopSeenAtStart{false};
};

// Runs until asked to stop. Takes what it needs into locals first, so that it
// keeps working while a destructor has already taken the derived part away.
class StoppableThread : public Threads::Thread
{
public:
    StoppableThread(Signal& entered, std::atomic<bool>& stopped) : FEntered(&entered), FStopped(&stopped) {}

    uint32_t run() override
    {
        Signal* entered = FEntered;
        std::atomic<bool>* stopped = FStopped;
        entered->raise();
        while (!stopRequested())
            Threads::sleep(1);
        stopped->store(true);
        return 5;
    }

private:
    Signal* FEntered;
    std::atomic<bool>* FStopped;
};

void waitUntilFinished(Threads::Thread& thread)
{
    while (thread.isRunning())
        Threads::sleep(1);
}

// Leaving the idle class and lowering a nice value take CAP_SYS_NICE, which
// root lacks in an ordinary container.
bool mayRaisePriority()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> CAP_SYS_NICE) & 1;
    return false;
}

std::string systemName(uint32_t kernelId)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(kernelId) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

TEST(Thread, StartsRunsAndIsReapedWithTheBodysResult)
{
    GatedThread thread;
    EXPECT_FALSE(thread.isRunning());
    thread.join(); // never started: returns at once
    EXPECT_EQ(thread.exitCode(), 0u);

    thread.result = 42;
    ASSERT_TRUE(thread.start());
    thread.entered.wait();
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.start()) << "a running thread cannot be started again";
    EXPECT_EQ(thread.runs, 1);

    thread.release.raise();
    waitUntilFinished(thread);
    EXPECT_EQ(thread.exitCode(), 42u);
    EXPECT_FALSE(thread.isRunning());

    // A finished thread starts again on a new system thread.
    thread.entered.reset();
    thread.release.reset();
    thread.result = 7;
    ASSERT_TRUE(thread.start());
    thread.entered.wait();
    EXPECT_EQ(thread.runs, 2);
    EXPECT_NE(thread.kernelId, static_cast<uint32_t>(gettid()));
    thread.release.raise();
    thread.join();
    EXPECT_EQ(thread.exitCode(), 7u);
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, StopRequestReachesTheBodyAndStartClearsIt)
{
    Signal entered;
    std::atomic<bool> stopped{false};
    StoppableThread thread(entered, stopped);
    ASSERT_TRUE(thread.start());
    entered.wait();
    EXPECT_FALSE(thread.stopRequested());
    thread.requestStop();
    EXPECT_TRUE(thread.stopRequested());
    thread.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(thread.exitCode(), 5u);

    GatedThread gated;
    gated.requestStop();
    ASSERT_TRUE(gated.start());
    gated.entered.wait();
    EXPECT_FALSE(gated.stopSeenAtStart);
    gated.release.raise();
}

TEST(Thread, ObserverHearsStartAndFinishOnTheNewThread)
{
    struct Recorder : Threads::ThreadObserver
    {
        void threadStarted(Threads::Thread& thread) override { record("started", thread); }
        void threadFinished(Threads::Thread& thread) override { record("finished", thread); }
        void record(const char* event, Threads::Thread& thread)
        {
            std::lock_guard lock(mutex);
            events.push_back(event);
            threads.push_back(&thread);
            kernelIds.push_back(static_cast<uint32_t>(gettid()));
        }
        std::mutex mutex;
        std::vector<std::string> events;
        std::vector<Threads::Thread*> threads;
        std::vector<uint32_t> kernelIds;
    } recorder;

    GatedThread thread(&recorder);
    ASSERT_TRUE(thread.start());
    thread.entered.wait();
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.events, std::vector<std::string>{"started"});
    }
    thread.release.raise();
    thread.join();

    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(recorder.threads, (std::vector<Threads::Thread*>{&thread, &thread}));
    EXPECT_EQ(recorder.kernelIds, (std::vector<uint32_t>{thread.kernelId, thread.kernelId}));
}

TEST(Thread, DestroyingARunningThreadStopsAndJoinsItInsteadOfKillingIt)
{
    TestSupport::ScopedLogCapture capture;
    Signal entered;
    std::atomic<bool> stopped{false};
    auto thread = std::make_unique<StoppableThread>(entered, stopped);
    thread->setName("doomed");
    ASSERT_TRUE(thread->start());
    entered.wait();

    thread.reset();

    EXPECT_TRUE(stopped) << "the body must have run to its end";
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, Log::levError);
    EXPECT_EQ(capture.lines()[0].function, "Threads::Thread::~Thread");
    EXPECT_NE(capture.lines()[0].message.find("still runs"), std::string::npos);
    EXPECT_NE(capture.lines()[0].object.find("Name=doomed"), std::string::npos) << capture.lines()[0].object;
}

TEST(Thread, AThrowingBodyEndsItsThreadWithAFailureCode)
{
    struct Throwing : Threads::Thread
    {
        uint32_t run() override { throw std::runtime_error("disk vanished"); }
    };
    TestSupport::ScopedLogCapture capture;
    Throwing thread;
    thread.setName("thrower");
    ASSERT_TRUE(thread.start());
    thread.join();
    EXPECT_EQ(thread.exitCode(), 0xFFFFFFFFu);
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, Log::levError);
    EXPECT_NE(capture.lines()[0].message.find("disk vanished"), std::string::npos) << capture.lines()[0].message;
}

TEST(Thread, KillSuspendAndResumeAreRefused)
{
    TestSupport::ScopedLogCapture capture;
    GatedThread thread;
    EXPECT_FALSE(thread.terminate());
    EXPECT_FALSE(thread.suspend());
    EXPECT_FALSE(thread.resume());
    ASSERT_TRUE(thread.start());
    thread.entered.wait();
    EXPECT_FALSE(thread.terminate());
    EXPECT_FALSE(thread.suspend());
    EXPECT_FALSE(thread.resume());
    EXPECT_TRUE(thread.isRunning()) << "nothing happened to the body";
    thread.release.raise();
    thread.join();
    EXPECT_EQ(thread.exitCode(), 0u);
}

TEST(Thread, NamesReachTheSystemCutToFifteenBytesOfWholeCharacters)
{
    const struct
    {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Worker", "Worker"},
        {"OperationThreadWorker", "OperationThread"},
        {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", // eight two-byte letters
         "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GatedThread thread;
        thread.setName(c.name); // before start: given to the new thread
        EXPECT_EQ(thread.name(), c.name);
        ASSERT_TRUE(thread.start());
        thread.entered.wait();
        EXPECT_EQ(systemName(thread.kernelId), c.expected);
        thread.setName("renamed"); // while running: at once
        EXPECT_EQ(systemName(thread.kernelId), "renamed");
        EXPECT_EQ(thread.name(), "renamed");
        thread.release.raise();
        thread.join();
    }
}

TEST(Thread, PriorityLevelsSetTheSchedulingOfTheRunningThread)
{
    GatedThread thread;
    thread.setPriority(0); // no thread yet: nothing to change
    ASSERT_TRUE(thread.start());
    thread.entered.wait();
    const pid_t id = static_cast<pid_t>(thread.kernelId.load());
    EXPECT_EQ(sched_getscheduler(id), SCHED_OTHER);

    const bool privileged = mayRaisePriority();
    const struct
    {
        int level;
        bool ignored;
        int policy;
        int nice;
        bool needsPrivilege; // leaving the idle class or lowering the nice value
    } cases[] = {
        {0, false, SCHED_IDLE, 0, false}, {5, true, 0, 0, false},          {-1, true, 0, 0, false},
        {1, false, SCHED_OTHER, 5, true}, {2, false, SCHED_OTHER, 0, true}, {3, false, SCHED_OTHER, -5, true},
        {4, false, SCHED_OTHER, -10, true}, {1, false, SCHED_OTHER, 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        if (c.needsPrivilege && !privileged)
            continue;
        const int policyBefore = sched_getscheduler(id);
        const int niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
        thread.setPriority(c.level);
        EXPECT_EQ(sched_getscheduler(id), c.ignored ? policyBefore : c.policy);
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(id)), c.ignored ? niceBefore : c.nice);
    }
    thread.release.raise();
}

// Lowering is relative to what the thread inherited, stops at the weakest
// value, and leaves every other thread of the process as it was.
TEST(Thread, LoweringTheCurrentThreadMovesItsOwnNiceValueOnly)
{
    const auto niceOf = [](pid_t id) { return getpriority(PRIO_PROCESS, static_cast<id_t>(id)); };
    const pid_t caller = gettid();
    const int callerNice = niceOf(caller);
    struct Case
    {
        int start; // the thread's own nice value before, raised without privilege
        int steps;
        int expected;
    };
    const Case cases[] = {{std::max(callerNice, 0), 5, std::min(std::max(callerNice, 0) + 5, 19)},
                          {12, 5, 17},
                          {17, 5, 19},
                          {19, 5, 19},
                          {std::max(callerNice, 3), 0, std::max(callerNice, 3)},
                          {std::max(callerNice, 3), -4, std::max(callerNice, 3)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " lowered by " + std::to_string(c.steps));
        int after = -100;
        bool lowered = false;
        std::thread([&] {
            ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), c.start), 0);
            lowered = Threads::lowerCurrentThreadPriority(c.steps);
            after = niceOf(gettid());
        }).join();
        EXPECT_TRUE(lowered);
        EXPECT_EQ(after, c.expected);
        EXPECT_EQ(niceOf(caller), callerNice) << "another thread's value changed";
    }
}

TEST(Thread, EachThreadSeedsItsOwnRandomSequence)
{
    Utils::seedRandom(1);
    const int32_t first = Utils::nextRandom();
    const int32_t second = Utils::nextRandom();
    EXPECT_EQ(first, 41);    // (1 * 214013 + 2531011) >> 16 & 0x7FFF
    EXPECT_EQ(second, 18467);

    // Another thread's draws leave this thread's sequence alone.
    Utils::seedRandom(1);
    Utils::nextRandom();
    struct Drawing : Threads::Thread
    {
        uint32_t run() override
        {
            for (int i = 0; i < 100; ++i)
                Utils::nextRandom();
            return 0;
        }
    } drawing;
    ASSERT_TRUE(drawing.start());
    drawing.join();
    EXPECT_EQ(Utils::nextRandom(), second);
}

TEST(Mutex, IsRecursiveAndOwnedByTheLockingThread)
{
    Threads::Mutex mutex;
    const auto otherThreadGetsIt = [&mutex] {
        bool got = false;
        std::thread other([&] {
            got = mutex.tryLock(0);
            if (got)
                mutex.unlock();
        });
        other.join();
        return got;
    };

    EXPECT_TRUE(otherThreadGetsIt());
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock(0)) << "the holder locks again at once";
    mutex.lock();
    EXPECT_FALSE(otherThreadGetsIt());
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(otherThreadGetsIt()) << "still held once";
    mutex.unlock();
    EXPECT_TRUE(otherThreadGetsIt());
}

TEST(Mutex, TryLockGivesUpAfterItsTimeoutOrGetsTheReleasedLock)
{
    // Measured on the clock the timed lock waits on: the thread-sanitizer
    // build waits on the wall clock, which the system may set a little back.
#if defined(__SANITIZE_THREAD__)
    using Clock = std::chrono::system_clock;
#else
    using Clock = std::chrono::steady_clock;
#endif
    Threads::Mutex mutex;
    Signal held;
    Signal releaseIt;
    std::thread holder([&] {
        mutex.lock();
        held.raise();
        releaseIt.wait();
        mutex.unlock();
    });
    held.wait();

    const struct
    {
        int32_t timeout;
        int32_t atLeast;
    } refusals[] = {{0, 1}, {-5, 1}, {50, 50}};
    for (const auto& c : refusals)
    {
        SCOPED_TRACE(c.timeout);
        const auto begin = Clock::now();
        EXPECT_FALSE(mutex.tryLock(c.timeout));
        EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(c.atLeast));
    }

    // A waiter with a long timeout gets the lock as soon as it is released.
    std::atomic<bool> got{false};
    Signal waiting;
    std::thread waiter([&] {
        waiting.raise();
        got = mutex.tryLock(60000);
        if (got)
            mutex.unlock();
    });
    waiting.wait();
    const auto begin = Clock::now();
    releaseIt.raise();
    waiter.join();
    holder.join();
    EXPECT_TRUE(got);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(30));
}
