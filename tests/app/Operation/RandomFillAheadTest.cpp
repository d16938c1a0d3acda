#include "app/Operation/RandomFillAhead.h"

#include "core/Random.h"
#include "tests/support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

using Operations::RandomFillAhead;

bool fillerRunning()
{
    return TestSupport::threadsNamed("RandomFill") > 0;
}

// What the buffers must carry: the seed's stream, drawn on this thread.
class ExpectedStream
{
public:
    ExpectedStream(uint32_t seed, size_t bytes) : FState(seed), FNext(bytes) {}
    const std::vector<uint8_t>& next()
    {
        Utils::fillRandomBytes(FState, FNext.data(), FNext.size());
        return FNext;
    }

private:
    uint32_t FState;
    std::vector<uint8_t> FNext;
};

bool carries(const DevOp::AlignedBuffer* buffer, const std::vector<uint8_t>& bytes)
{
    return buffer && buffer->size() == bytes.size() && std::memcmp(buffer->data(), bytes.data(), bytes.size()) == 0;
}

// A buffer handed out twice, or before it was refilled, would carry an
// earlier part of the stream: each one carries the next, whether the caller
// takes them at once or slowly (the filler then waits with both ready).
TEST(RandomFillAhead, HandsOutTheSeedsStreamOneFreshBufferAtATime)
{
    struct Case
    {
        const char* name;
        size_t bytes;
        size_t alignment;
        std::chrono::milliseconds pause; // between two takes, as a write would
    };
    const Case cases[] = {
        {"at once", 512 * 1024, 4096, std::chrono::milliseconds(0)},
        {"slowly", 512 * 1024, 4096, std::chrono::milliseconds(3)},
        {"a size not of whole lanes", 4096 * 3 + 5, 8192, std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RandomFillAhead ahead;
        ASSERT_TRUE(ahead.start(12345, c.bytes, c.alignment));
        ExpectedStream expected(12345, c.bytes);
        for (int request = 0; request < 9; ++request)
        {
            SCOPED_TRACE(request);
            DevOp::AlignedBuffer* buffer = ahead.take();
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data()) % c.alignment, 0u);
            EXPECT_TRUE(carries(buffer, expected.next()));
            // The caller may write into its buffer: the next fill overwrites it whole.
            std::memset(buffer->data(), 0xFF, buffer->size());
            std::this_thread::sleep_for(c.pause);
        }
        ahead.stop();
        EXPECT_FALSE(fillerRunning());
        EXPECT_EQ(ahead.take(), nullptr) << "nothing after stop";
    }
}

// Stopped at any point, also with both buffers waiting or without stop, no
// thread stays; started again, it draws the new seed's stream from its start.
TEST(RandomFillAhead, StopsAtAnyPointAndStartsAfreshWithAnotherSeed)
{
    constexpr size_t bytes = 64 * 1024;
    for (const int taken : {0, 1, 2, 5})
    {
        SCOPED_TRACE(taken);
        {
            RandomFillAhead ahead;
            EXPECT_EQ(ahead.take(), nullptr) << "nothing before start";
            ASSERT_TRUE(ahead.start(1, bytes, 4096));
            for (int i = 0; i < taken; ++i)
                ASSERT_NE(ahead.take(), nullptr);
            ASSERT_TRUE(ahead.start(777, bytes, 4096)) << "a new stream ends the old one first";
            ExpectedStream expected(777, bytes);
            EXPECT_TRUE(carries(ahead.take(), expected.next()));
            EXPECT_TRUE(carries(ahead.take(), expected.next()));
            EXPECT_EQ(TestSupport::threadsNamed("RandomFill"), 1);
        }
        EXPECT_FALSE(fillerRunning()) << "gone with the object";
    }
}

} // namespace
