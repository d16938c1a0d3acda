#include "core/PointerRandomAccessStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace
{

using Utils::PointerRandomAccessStream;

std::vector<uint8_t> countingBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

TEST(MemoryStream, SeeksClampIntoTheBlock)
{
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    constexpr int64_t small = std::numeric_limits<int64_t>::min();
    const struct { int64_t start; int64_t offset; int whence; int64_t expected; } cases[] = {
        {0, 10, 0, 10},
        {0, -5, 0, 0},        // before the start: the start, not the end
        {50, -60, 1, 0},
        {50, -50, 1, 0},
        {50, -49, 1, 1},
        {50, 500, 1, 100},
        {50, 50, 1, 100},
        {0, 10, 2, 90},       // whence 2 counts back from the end
        {0, 0, 2, 100},
        {0, 100, 2, 0},
        {0, 150, 2, 0},
        {0, -10, 2, 100},     // forward of the end: the end
        {40, 3, 7, 40},       // unknown whence: the position stays
        {40, 3, -1, 40},
        {0, big, 0, 100}, {60, big, 1, 100}, {60, small, 1, 0}, {0, small, 0, 0},
        {0, big, 2, 0}, {0, small, 2, 100},
    };
    std::vector<uint8_t> bytes = countingBytes(100);
    for (const auto& c : cases)
    {
        PointerRandomAccessStream stream(bytes.data(), bytes.size());
        ASSERT_EQ(stream.seek(c.start, 0), c.start);
        EXPECT_EQ(stream.seek(c.offset, c.whence), c.expected)
            << "from " << c.start << " by " << c.offset << " whence " << c.whence;
        EXPECT_EQ(stream.tell(), c.expected);
        EXPECT_EQ(stream.lastError(), 0u);
    }
}

TEST(MemoryStream, ReadsStopAtTheEnd)
{
    std::vector<uint8_t> bytes = countingBytes(10);
    PointerRandomAccessStream stream(bytes.data(), bytes.size());
    std::array<uint8_t, 8> buffer{};

    ASSERT_EQ(stream.seek(8, 0), 8);
    EXPECT_TRUE(stream.moreAvailable());
    EXPECT_EQ(stream.read(buffer.data(), 5), 2u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(stream.tell(), 10);
    EXPECT_FALSE(stream.moreAvailable());
    EXPECT_EQ(stream.read(buffer.data(), 5), 0u);
    EXPECT_EQ(stream.skip(4), 0);

    stream.seek(3, 0);
    EXPECT_EQ(stream.skip(4), 4);
    EXPECT_EQ(stream.skip(0xFFFFFFFFu), 3);
    EXPECT_EQ(stream.tell(), 10);
}

TEST(MemoryStream, AnEmptyBlockHasNothingToRead)
{
    PointerRandomAccessStream stream(nullptr, 0);
    uint8_t byte = 0x55;
    EXPECT_FALSE(stream.moreAvailable());
    EXPECT_EQ(stream.read(&byte, 1), 0u);
    EXPECT_EQ(stream.seek(5, 0), 0);
    EXPECT_EQ(byte, 0x55);
}

TEST(MemoryStream, WritesOnlyWhenWritableAndNeverGrow)
{
    std::array<uint8_t, 4> memory{1, 2, 3, 4};
    const uint8_t incoming[] = {7, 8, 9};

    PointerRandomAccessStream readOnly(static_cast<const void*>(memory.data()), memory.size());
    EXPECT_FALSE(readOnly.isWritable());
    EXPECT_EQ(readOnly.write(incoming, 3), 0u);
    EXPECT_EQ(readOnly.tell(), 0);

    PointerRandomAccessStream declined(memory.data(), memory.size(), false);
    EXPECT_EQ(declined.write(incoming, 3), 0u);
    EXPECT_EQ(memory, (std::array<uint8_t, 4>{1, 2, 3, 4}));

    PointerRandomAccessStream writable(memory.data(), memory.size(), true);
    EXPECT_TRUE(writable.isWritable());
    writable.seek(2, 0);
    EXPECT_EQ(writable.write(incoming, 3), 2u);
    EXPECT_EQ(memory, (std::array<uint8_t, 4>{1, 2, 7, 8}));
    EXPECT_EQ(writable.tell(), 4);
    EXPECT_EQ(writable.write(incoming, 1), 0u);

    EXPECT_FALSE(writable.truncate(2));
    EXPECT_EQ(writable.size(), 4);
    EXPECT_EQ(writable.lastError(), 0u);
}

} // namespace
