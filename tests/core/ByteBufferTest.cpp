#include "core/ByteBuffer.h"
#include "core/ByteQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using Utils::ByteBuffer;
using Utils::ByteQueue;

namespace
{

std::string contents(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

void put(ByteBuffer& buffer, const std::string& bytes)
{
    std::memcpy(buffer.append(bytes.size()), bytes.data(), bytes.size());
}

std::string pattern(size_t count, size_t seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 13) & 0xFF);
    return bytes;
}

void put(ByteQueue& queue, const std::string& bytes)
{
    if (!bytes.empty())
        std::memcpy(queue.appendSpace(bytes.size()), bytes.data(), bytes.size());
}

std::string contents(ByteQueue& queue)
{
    if (queue.empty())
        return {};
    return std::string(reinterpret_cast<const char*>(queue.contiguous(0, queue.size())), queue.size());
}

} // namespace

TEST(ByteBuffer, AppendMakesRoomAtTheBackOrAtTheFrontOrGrows)
{
    const struct
    {
        const char* name;
        size_t capacity;
        size_t filled;   // bytes appended first
        size_t consumed; // then taken from the front
        size_t appended;
        size_t expectedCapacity;
    } cases[] = {
        {"room at the back", 4096, 100, 0, 3996, 4096},
        {"free room at both ends together", 4096, 4000, 3000, 2000, 4096},
        {"too little room grows fourfold", 4096, 4000, 0, 100, 16384},
        {"grows fourfold until large enough", 4096, 0, 0, 65536, 65536},
        {"grows past a power of four", 4096, 10, 0, 65536, 262144},
        {"empty storage starts at 4096", 0, 0, 0, 1, 4096},
        {"empty storage with a large request", 0, 0, 0, 5000, 16384},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteBuffer buffer(c.capacity);
        EXPECT_EQ(buffer.capacity(), c.capacity);
        put(buffer, pattern(c.filled, 1));
        buffer.consume(c.consumed);
        const std::string kept = pattern(c.filled, 1).substr(c.consumed);

        uint8_t* room = buffer.append(c.appended);
        EXPECT_EQ(buffer.capacity(), c.expectedCapacity);
        EXPECT_EQ(buffer.size(), kept.size() + c.appended);
        EXPECT_EQ(room, buffer.data() + kept.size());
        EXPECT_EQ(contents(buffer).substr(0, kept.size()), kept);
    }
}

TEST(ByteBuffer, ReserveKeepsTheBytesAndNeverShrinks)
{
    ByteBuffer buffer(16);
    put(buffer, "0123456789");
    buffer.consume(4);
    buffer.reserve(8);
    EXPECT_EQ(buffer.capacity(), 16u);
    buffer.reserve(17);
    EXPECT_EQ(buffer.capacity(), 64u);
    EXPECT_EQ(contents(buffer), "456789");
}

TEST(ByteBuffer, ConsumingEverythingStartsAgainAtTheFront)
{
    ByteBuffer buffer(8);
    put(buffer, "abcdef");
    buffer.consume(6);
    EXPECT_TRUE(buffer.empty());
    put(buffer, "12345678"); // the whole storage again, without growing
    EXPECT_EQ(buffer.capacity(), 8u);
    EXPECT_EQ(contents(buffer), "12345678");
    buffer.consume(100);
    EXPECT_TRUE(buffer.empty());
}

TEST(ByteBuffer, TruncateOnlyCutsAndMovingHandsTheStorageOver)
{
    ByteBuffer buffer(8);
    put(buffer, "abcdef");
    buffer.truncate(10);
    EXPECT_EQ(contents(buffer), "abcdef");
    buffer.truncate(2);
    EXPECT_EQ(contents(buffer), "ab");

    ByteBuffer moved(std::move(buffer));
    EXPECT_EQ(contents(moved), "ab");
    ByteBuffer other(4);
    other = std::move(moved);
    EXPECT_EQ(contents(other), "ab");
}

TEST(ByteQueue, KeepsBytesInOrderAcrossChunks)
{
    ByteQueue queue;
    std::string expected;
    for (size_t count : {1u, 4095u, 5000u, 3u, 10000u, 4096u})
    {
        const std::string piece = pattern(count, count);
        put(queue, piece);
        expected += piece;
    }
    EXPECT_EQ(queue.size(), expected.size());
    // A range that starts inside one chunk and spans several.
    uint8_t* middle = queue.contiguous(4000, 12000);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(middle), 12000), expected.substr(4000, 12000));
    EXPECT_EQ(contents(queue), expected);
}

TEST(ByteQueue, ContiguousRefusesEmptyAndOutOfRangeViews)
{
    ByteQueue queue;
    EXPECT_EQ(queue.contiguous(0, 1), nullptr);
    put(queue, "0123456789");
    EXPECT_EQ(queue.contiguous(0, 0), nullptr);
    EXPECT_EQ(queue.contiguous(5, 6), nullptr);
    EXPECT_EQ(queue.contiguous(11, 1), nullptr);
    EXPECT_EQ(queue.contiguous(static_cast<size_t>(-1), 2), nullptr);
    ASSERT_NE(queue.contiguous(9, 1), nullptr);
    EXPECT_EQ(*queue.contiguous(9, 1), '9');
}

TEST(ByteQueue, TruncateCutsRoomThatStayedUnfilled)
{
    ByteQueue queue;
    put(queue, "abc");
    uint8_t* room = queue.appendSpace(10000);
    std::memcpy(room, "defg", 4);
    queue.truncate(7);
    EXPECT_EQ(queue.size(), 7u);
    EXPECT_EQ(contents(queue), "abcdefg");
    queue.truncate(100);
    EXPECT_EQ(queue.size(), 7u);
    put(queue, "h");
    EXPECT_EQ(contents(queue), "abcdefgh");
    queue.truncate(0);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(contents(queue), "");
}

TEST(ByteQueue, FindsLineEndsAcrossChunkBoundaries)
{
    ByteQueue queue;
    put(queue, std::string(4096, 'x'));
    put(queue, std::string(5000, 'y') + "\r");
    EXPECT_EQ(queue.findFirstOf('\r', '\n'), 9096u);
    EXPECT_EQ(queue.at(4095), 'x');
    EXPECT_EQ(queue.at(4096), 'y');
    queue.consume(9097);
    EXPECT_EQ(queue.findFirstOf('\r', '\n'), ByteQueue::npos);
}

// Random appends, partial fills, views and consumes against a plain string.
TEST(ByteQueue, BehavesLikeAStringUnderRandomUse)
{
    std::mt19937 random(20240611);
    ByteQueue queue;
    std::string model;
    for (int step = 0; step < 3000; ++step)
    {
        switch (random() % 4)
        {
        case 0:
        case 1: {
            const size_t room = random() % 3 == 0 ? random() % 20000 : random() % 300;
            const size_t filled = room == 0 ? 0 : random() % (room + 1);
            const std::string bytes = pattern(filled, static_cast<size_t>(step));
            uint8_t* space = queue.appendSpace(room);
            if (filled)
                std::memcpy(space, bytes.data(), filled);
            queue.truncate(model.size() + filled);
            model += bytes;
            break;
        }
        case 2: {
            const size_t count = model.empty() ? 0 : random() % (model.size() + 1);
            queue.consume(count);
            model.erase(0, count);
            break;
        }
        case 3:
            if (!model.empty())
            {
                const size_t offset = random() % model.size();
                const size_t count = 1 + random() % (model.size() - offset);
                const uint8_t* view = queue.contiguous(offset, count);
                ASSERT_NE(view, nullptr);
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(view), count), model.substr(offset, count))
                    << "step " << step;
            }
            break;
        }
        ASSERT_EQ(queue.size(), model.size()) << "step " << step;
    }
    EXPECT_EQ(contents(queue), model);
}
