#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace TestSupport
{

// A FIFO made at a path for the scope, with no writer: a blocking open of it
// for reading hangs. So that such a hang fails a test instead of holding it
// until its time limit, a guard thread, once `bound` has passed, opens the
// writing end whenever a reader waits and closes it again at once: the stuck
// open returns and the reader meets the end of the data. The bound lies far
// beyond any refusal's time on a busy machine: a stuck open then takes that
// long, and the guard never probes (and never mistakes for stuck) a reader
// that holds the FIFO open for a moment without waiting.
class GuardedFifo
{
public:
    explicit GuardedFifo(std::string path, std::chrono::milliseconds bound = std::chrono::seconds(20));
    ~GuardedFifo();
    GuardedFifo(const GuardedFifo&) = delete;
    GuardedFifo& operator=(const GuardedFifo&) = delete;

    bool made() const { return FMade; }
    const std::string& path() const { return FPath; }
    // Whether the guard had to free a reader stuck in open.
    bool freedAStuckReader() const { return FFreed.load(); }

private:
    void guard(std::chrono::steady_clock::time_point from);

    std::string FPath;
    bool FMade = false;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFreed{false};
    std::thread FGuard;
};

} // namespace TestSupport
