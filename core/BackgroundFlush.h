#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace Files
{

// Flushes a file that is being written on a thread of its own, each time
// `every` more bytes were written: on a disk that takes writes into its own
// cache, the file's real write time is paid at the flush, and one flush at
// the end would add all of it after everything else the writer waited for.
// The writer never waits for a flush; only stop() does, for the one under
// way.
//
// A failed flush is kept: the system tells a write-out error to one flush
// of an open file only, so the writer's own flush at the end would not see
// it again.
class BackgroundFlush
{
public:
    // Flushes `fd`; 0, or -errno.
    using Flush = std::function<int(int fd)>;

    BackgroundFlush(int fd, uint64_t every, Flush flush);
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Whether the thread runs; without it nothing is flushed before the end.
    bool running() const { return FThread.joinable(); }
    // The file now holds `written` bytes.
    void advance(uint64_t written);
    // The errno of the first flush that failed, 0 for none.
    int error() const;
    // Ends the thread once the flush under way, if any, is done; answers
    // error(). The descriptor may be closed after it.
    int stop();

private:
    void run();

    const int FHandle;
    const uint64_t FEvery;
    const Flush FFlush;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    uint64_t FWritten = 0;
    uint64_t FFlushedFrom = 0;
    int FError = 0;
    bool FStopping = false;
    std::thread FThread;
};

} // namespace Files
