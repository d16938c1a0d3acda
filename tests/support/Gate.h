#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace TestSupport
{

// Holds the threads that reach it until the test opens it, so that the test
// acts while another thread stands at a point it knows. A gate the test never
// opens lets its threads go after a patience that only a fault runs out (a
// call that waited for a held thread, say): the test then fails instead of
// hanging, and holding() tells that the hold ended that way.
class Gate
{
public:
    explicit Gate(std::chrono::milliseconds patience = std::chrono::seconds(30)) : FPatience(patience) {}
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // On the held thread: waits until the gate opens or the patience ends.
    void pass();
    void open();
    // Whether a thread has reached the gate; waits at most `wait` for one.
    bool waitForArrival(std::chrono::milliseconds wait = std::chrono::seconds(30));
    int arrivals() const;
    // True until the test opens the gate or a held thread's patience ends.
    bool holding() const;

private:
    const std::chrono::milliseconds FPatience;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    int FArrivals = 0;
    bool FOpen = false;
    bool FLapsed = false;
};

} // namespace TestSupport
