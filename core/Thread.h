#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ObjectDescriber;

namespace Threads
{

class Thread;
class ThreadImpl;

// Told on the new thread just before and just after the body runs.
class ThreadObserver
{
public:
    virtual ~ThreadObserver() = default;
    virtual void threadStarted(Thread& thread) = 0;
    virtual void threadFinished(Thread& thread) = 0;
};

// A thread of our own with an abstract body. The object outlives its system
// thread: the thread is reaped (its exit code kept) by isRunning once the body
// has returned, by join, or by the destructor.
//
// A derived class whose body uses its own members must stop and join the
// thread in its own destructor: by the time this destructor runs, the derived
// part is gone. Destroying a running thread is a fault; the destructor then
// asks the body to stop, waits for it and logs an error.
class Thread
{
public:
    explicit Thread(ThreadObserver* observer = nullptr);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False while the thread is running (or could not be created).
    virtual bool start();
    // The body; its result becomes the thread's exit code.
    virtual uint32_t run() = 0;

    // True while the body runs; once it has returned, reaps the thread.
    bool isRunning();
    // Waits without limit for the body to return and reaps the thread.
    void join();
    // The exit code of the last reaped thread: the body's result, 0xFFFFFFFF
    // when the body threw.
    uint32_t exitCode() const;

    // A thread cannot be killed, suspended or resumed safely (locks it holds
    // would stay held): these refuse and return false. Request a stop and
    // join instead.
    bool terminate();
    bool suspend();
    bool resume();

    // 0 idle, 1 below normal, 2 normal, 3 above normal, 4 highest; other
    // levels are ignored. Applies to a running thread only, best effort.
    void setPriority(int level);

    // The name shows in the system's thread list (its first 15 bytes).
    void setName(const std::string& name);
    const std::string& name() const;

    // The body decides whether and when to look.
    void requestStop();
    bool stopRequested() const;

    void describe(ObjectDescriber& d) const;

private:
    friend class ThreadImpl;
    std::unique_ptr<ThreadImpl> FImpl;
};

// Pauses the calling thread.
void sleep(uint32_t milliseconds);

// Raises the calling thread's nice value by `steps` (up to the weakest, 19),
// so that it yields to the process's other threads; the threads it starts
// from then on inherit the new value. Needs no privilege. False, with errno
// set, when the system refuses.
bool lowerCurrentThreadPriority(int steps);

} // namespace Threads
