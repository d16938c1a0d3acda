// The flushing thread of a long write: when it flushes, that the writer never
// waits for it, and how a failed flush reaches the writer. Each flush is
// seen, and held, by the test's flush function; nothing waits on a clock but
// the guard against a flush that never comes.

#include "core/BackgroundFlush.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Flushes that the test sees as they come and lets end when it says so.
class HeldFlushes
{
public:
    // The flush function: records the call, then waits for its release; it
    // answers `answer`.
    Files::BackgroundFlush::Flush function(int answer = 0)
    {
        return [this, answer](int fd) {
            std::unique_lock<std::mutex> lock(FMutex);
            FDescriptors.push_back(fd);
            FChanged.notify_all();
            // Not for ever: a failed test must still end.
            FChanged.wait_for(lock, std::chrono::minutes(1), [&] { return FReleased >= FDescriptors.size(); });
            ++FReturned;
            FChanged.notify_all();
            return answer;
        };
    }
    // Waits (a minute at most) until `count` flushes began.
    bool waitForBegun(size_t count)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::minutes(1), [&] { return FDescriptors.size() >= count; });
    }
    void release(size_t count)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FReleased = count;
        FChanged.notify_all();
    }
    size_t begun()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FDescriptors.size();
    }
    size_t returned()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FReturned;
    }
    std::vector<int> descriptors()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FDescriptors;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<int> FDescriptors;
    size_t FReleased = 0;
    size_t FReturned = 0;
};

// A flush begins once `every` bytes were written since the last one began;
// the writer goes on while it runs, and a second is due only from what was
// written since the first began. Stopping flushes nothing more.
TEST(BackgroundFlush, FlushesEachStretchWrittenWhileTheWriterGoesOn)
{
    HeldFlushes flushes;
    Files::BackgroundFlush flusher(42, 100, flushes.function());
    ASSERT_TRUE(flusher.running());
    flusher.advance(99);
    flusher.advance(150);
    ASSERT_TRUE(flushes.waitForBegun(1));
    // Held: the writer goes on regardless.
    flusher.advance(220);
    flusher.advance(249);
    flushes.release(1);
    flusher.advance(260);
    ASSERT_TRUE(flushes.waitForBegun(2)) << "150 flushed, 260 written";
    flushes.release(2);
    flusher.advance(300);
    EXPECT_EQ(flusher.stop(), 0);
    EXPECT_EQ(flushes.descriptors(), (std::vector<int>{42, 42}));
    EXPECT_EQ(flushes.returned(), 2u);
    EXPECT_FALSE(flusher.running());
}

// Stop waits for the flush under way: the descriptor may be closed after it.
TEST(BackgroundFlush, StopWaitsForTheFlushUnderWay)
{
    HeldFlushes flushes;
    Files::BackgroundFlush flusher(7, 10, flushes.function());
    flusher.advance(10);
    ASSERT_TRUE(flushes.waitForBegun(1));
    size_t returnedAtStop = 0;
    std::thread stopper([&] {
        flusher.stop();
        returnedAtStop = flushes.returned();
    });
    flushes.release(1);
    stopper.join();
    EXPECT_EQ(returnedAtStop, 1u);
}

// A failed flush is kept with its errno for the writer, who asks at its next
// write and at its end; no flush comes after it.
TEST(BackgroundFlush, AFailedFlushIsKeptAndEndsTheFlushing)
{
    for (const int error : {EIO, ENOSPC})
    {
        SCOPED_TRACE(error);
        HeldFlushes flushes;
        Files::BackgroundFlush flusher(3, 10, flushes.function(-error));
        EXPECT_EQ(flusher.error(), 0);
        flusher.advance(10);
        ASSERT_TRUE(flushes.waitForBegun(1));
        flushes.release(5);
        flusher.advance(100);
        flusher.advance(200);
        EXPECT_EQ(flusher.stop(), error);
        EXPECT_EQ(flusher.error(), error);
        EXPECT_EQ(flushes.begun(), 1u);
    }
}

// No flush function, no thread: the file is flushed at its end only.
TEST(BackgroundFlush, WithoutAFlushNothingRuns)
{
    Files::BackgroundFlush flusher(3, 10, nullptr);
    EXPECT_FALSE(flusher.running());
    flusher.advance(1000);
    EXPECT_EQ(flusher.stop(), 0);
}

} // namespace
