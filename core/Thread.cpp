#include "core/Thread.h"

#include "core/CurrentThread.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "core/Random.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cxxabi.h>
#include <exception>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace Threads
{

namespace
{

constexpr uint32_t failedExitCode = 0xFFFFFFFF;

// The system keeps 15 bytes of a thread name; cut at a character boundary so
// that thread lists show no broken UTF-8.
std::string systemThreadName(const std::string& name)
{
    size_t cut = std::min<size_t>(name.size(), 15);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

uint32_t millisecondsSinceBoot()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

// The state of one Thread object, shared with the system thread it starts.
class ThreadImpl
{
public:
    ThreadImpl(Thread* owner, ThreadObserver* observer) : owner(owner), observer(observer) {}

    // Written last by the body's thread, read by the owner.
    std::atomic<bool> finished{true};
    // Written by the owner, read by the body.
    std::atomic<bool> stopRequested{false};
    Thread* owner;
    pthread_t handle{};
    bool handleHeld = false;
    // The kernel's id of the running thread, 0 when none is held.
    std::atomic<uint32_t> threadId{0};
    uint32_t exitCode = 0;
    std::string name;
    ThreadObserver* observer;

    static void* entry(void* parameter);
    uint32_t runBody();
    void reap();
};

void* ThreadImpl::entry(void* parameter)
{
    auto* impl = static_cast<ThreadImpl*>(parameter);
    const uint32_t id = Utils::currentThreadId();
    Utils::seedRandom(id ^ millisecondsSinceBoot());
    impl->threadId.store(id);
    impl->threadId.notify_all();

    uint32_t result = failedExitCode;
    try
    {
        result = impl->runBody();
    }
    catch (abi::__forced_unwind&)
    {
        // pthread_exit inside the body: the thread ends all the same.
        impl->finished.store(true);
        throw;
    }
    impl->finished.store(true);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

// An exception must not leave the thread (that would end the program):
// it is logged and the thread's exit code tells the failure.
uint32_t ThreadImpl::runBody()
{
    uint32_t result = failedExitCode;
    try
    {
        if (observer)
            observer->threadStarted(*owner);
        result = owner->run();
        if (observer)
            observer->threadFinished(*owner);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        LOG_GLOBAL(Log::levError, "Threads::ThreadImpl::entry") << "the body of thread " << Log::Key("Name")
                                                                << name << " threw " << error;
        result = failedExitCode;
    }
    catch (...)
    {
        LOG_GLOBAL(Log::levError, "Threads::ThreadImpl::entry") << "the body of thread " << Log::Key("Name")
                                                                << name << " threw an unknown exception";
        result = failedExitCode;
    }
    return result;
}

void ThreadImpl::reap()
{
    void* result = nullptr;
    const int error = pthread_join(handle, &result);
    if (error == 0)
    {
        exitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    }
    else
    {
        exitCode = failedExitCode;
        LOG_GLOBAL(Log::levError, "Threads::ThreadImpl::join")
            << "cannot wait for thread " << Log::Key("Name") << name << Log::sep << "errno " << Utils::errnoText(error);
    }
    handleHeld = false;
    threadId.store(0);
}

Thread::Thread(ThreadObserver* observer) : FImpl(std::make_unique<ThreadImpl>(this, observer)) {}

Thread::~Thread()
{
    if (FImpl->handleHeld && pthread_equal(FImpl->handle, pthread_self()))
    {
        // Waiting for ourselves would never end. The record must outlive the
        // body's last steps, so it is left to the thread.
        LOG_OBJECT(Log::levError, "Threads::Thread::~Thread") << "destroyed by its own body; the thread is left to end alone";
        pthread_detach(FImpl->handle);
        FImpl->owner = nullptr;
        FImpl->observer = nullptr;
        static_cast<void>(FImpl.release());
        return;
    }
    if (!FImpl->finished.load())
    {
        // Killing the body would leave the locks it holds locked for good.
        LOG_OBJECT(Log::levError, "Threads::Thread::~Thread")
            << "destroyed while its body still runs; asking it to stop and waiting for it";
        requestStop();
    }
    join();
}

bool Thread::start()
{
    if (isRunning())
        return false;
    ThreadImpl& impl = *FImpl;
    impl.finished.store(false);
    impl.stopRequested.store(false);
    impl.exitCode = 0;
    impl.threadId.store(0);
    const int error = pthread_create(&impl.handle, nullptr, &ThreadImpl::entry, &impl);
    if (error != 0)
    {
        impl.threadId.store(0);
        impl.finished.store(true);
        LOG_OBJECT(Log::levError, "Threads::Thread::start")
            << "cannot create the thread" << Log::sep << "errno " << Utils::errnoText(error);
        return false;
    }
    impl.handleHeld = true;
    // The kernel's id is known once start returns, as callers expect.
    impl.threadId.wait(0);
    if (!impl.name.empty())
        pthread_setname_np(impl.handle, systemThreadName(impl.name).c_str());
    return true;
}

bool Thread::isRunning()
{
    if (!FImpl->finished.load())
        return true;
    if (FImpl->handleHeld)
        FImpl->reap();
    return false;
}

void Thread::join()
{
    if (!FImpl->handleHeld)
        return;
    if (pthread_equal(FImpl->handle, pthread_self()))
    {
        LOG_OBJECT(Log::levError, "Threads::Thread::join") << "a thread cannot wait for itself";
        return;
    }
    FImpl->reap();
}

uint32_t Thread::exitCode() const
{
    return FImpl->exitCode;
}

bool Thread::terminate()
{
    LOG_OBJECT(Log::levWarning, "Threads::Thread::terminate")
        << "refused: a thread cannot be killed safely; request a stop and join instead";
    return false;
}

bool Thread::suspend()
{
    LOG_OBJECT(Log::levWarning, "Threads::Thread::suspend") << "refused: threads cannot be suspended";
    return false;
}

bool Thread::resume()
{
    LOG_OBJECT(Log::levWarning, "Threads::Thread::resume") << "refused: threads cannot be suspended";
    return false;
}

void Thread::setPriority(int level)
{
    // Nice values of the levels above idle; lowering one needs privileges.
    static constexpr int niceOfLevel[] = {0, 5, 0, -5, -10};
    if (level < 0 || level > 4 || !FImpl->handleHeld)
        return;
    sched_param parameters{};
    const int policy = level == 0 ? SCHED_IDLE : SCHED_OTHER;
    int error = pthread_setschedparam(FImpl->handle, policy, &parameters);
    if (error == 0 && level != 0 && setpriority(PRIO_PROCESS, FImpl->threadId.load(), niceOfLevel[level]) != 0)
        error = errno;
    if (error != 0)
        LOG_OBJECT(Log::levDebug, "Threads::Thread::setPriority")
            << "priority " << level << " refused" << Log::sep << "errno " << Utils::errnoText(error);
}

void Thread::setName(const std::string& name)
{
    FImpl->name = name;
    if (FImpl->handleHeld)
        pthread_setname_np(FImpl->handle, systemThreadName(name).c_str());
}

const std::string& Thread::name() const
{
    return FImpl->name;
}

void Thread::requestStop()
{
    FImpl->stopRequested.store(true);
}

bool Thread::stopRequested() const
{
    return FImpl->stopRequested.load();
}

void Thread::describe(ObjectDescriber& d) const
{
    d.field("FName", FImpl->name);
    d.field("FThreadId", FImpl->threadId.load());
    d.field("FFinished", FImpl->finished.load());
    d.field("FExitCode", FImpl->exitCode);
}

void sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool lowerCurrentThreadPriority(int steps)
{
    constexpr int weakestNice = 19;
    // With PRIO_PROCESS and a thread's own id, Linux reads and sets the nice
    // value of that one thread, not of the whole process.
    const auto self = static_cast<id_t>(Utils::currentThreadId());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0)
        return false;
    return setpriority(PRIO_PROCESS, self, std::min(current + std::max(steps, 0), weakestNice)) == 0;
}

} // namespace Threads
