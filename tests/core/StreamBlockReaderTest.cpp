#include "core/File.h"
#include "core/PointerRandomAccessStream.h"
#include "core/RandomAccessStreamBlockReader.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

using ErrorCodes::EResult;
using Utils::PointerRandomAccessStream;
using Utils::RandomAccessStreamBlockReader;

std::vector<uint8_t> patternBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1); // never 0, so zero fill shows
    return bytes;
}

struct WindowRead
{
    uint64_t first;
    uint32_t count;
    EResult expected;
    uint64_t realBytes; // bytes from the window; the rest of the request must be zeros
};

// Reads each case into a buffer primed with 0xEE and checks what arrived.
void checkReads(RandomAccessStreamBlockReader& reader, const std::vector<uint8_t>& source, uint64_t windowBegin,
                const std::vector<WindowRead>& cases)
{
    const uint32_t blockSize = reader.blockSize();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        std::vector<uint8_t> buffer(static_cast<size_t>(c.count + 1) * blockSize, 0xEE);
        ASSERT_EQ(reader.read(c.first, c.count, buffer.data()), c.expected) << ErrorCodes::resultName(c.expected);
        if (c.expected != ErrorCodes::resOK)
        {
            EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE)) << "a refused read wrote";
            continue;
        }
        const uint64_t start = windowBegin + c.first * blockSize;
        const uint64_t requested = uint64_t(c.count) * blockSize;
        for (uint64_t i = 0; i < requested; ++i)
            ASSERT_EQ(buffer[i], i < c.realBytes ? source[start + i] : 0) << "byte " << i;
        EXPECT_EQ(buffer[requested], 0xEE) << "wrote past the request";
    }
}

TEST(StreamBlockReader, WindowWithPartialLastBlock)
{
    const std::vector<uint8_t> source = patternBytes(1200);
    PointerRandomAccessStream stream(source.data(), source.size());
    RandomAccessStreamBlockReader reader(stream, 512, 64, 100, 1100); // 1000 bytes

    EXPECT_EQ(reader.blockCount(), 2u);
    EXPECT_EQ(reader.blockSize(), 512u);
    EXPECT_EQ(reader.optimalBlockCount(), 64u);
    checkReads(reader, source, 100,
               {
                   {0, 1, ErrorCodes::resOK, 512},
                   {1, 1, ErrorCodes::resOK, 488}, // 24 bytes of zeros after the window's end
                   {0, 2, ErrorCodes::resOK, 1000},
                   {2, 0, ErrorCodes::resOK, 0},
                   {2, 1, ErrorCodes::resOutOfBounds, 0},
                   {1, 2, ErrorCodes::resOutOfBounds, 0},
                   {0, 3, ErrorCodes::resOutOfBounds, 0},
                   {~uint64_t(0), 2, ErrorCodes::resOutOfBounds, 0},
                   {1, 0xFFFFFFFFu, ErrorCodes::resOutOfBounds, 0},
               });
}

TEST(StreamBlockReader, WindowsAndTheirBlockCounts)
{
    const std::vector<uint8_t> source = patternBytes(4096);
    const struct { uint32_t blockSize; uint64_t begin; uint64_t end; uint64_t blocks; } cases[] = {
        {512, 0, 0, 8},       // an end of 0 means the stream's size
        {512, 1024, 0, 6},
        {512, 0, 1024, 2},
        {512, 0, 1025, 3},
        {512, 0, 1, 1},
        {1000, 96, 0, 4},
        {512, 2048, 2048, 0},
        {512, 3000, 1000, 0}, // ends before it begins: empty
        {0, 0, 0, 0},         // no block size: no blocks rather than a division by zero
    };
    for (const auto& c : cases)
    {
        PointerRandomAccessStream stream(source.data(), source.size());
        RandomAccessStreamBlockReader reader(stream, c.blockSize, 1, c.begin, c.end);
        EXPECT_EQ(reader.blockCount(), c.blocks) << c.blockSize << " " << c.begin << ".." << c.end;
    }
}

TEST(StreamBlockReader, WholeWindowOverAFile)
{
    TestSupport::TempDir dir;
    const std::vector<uint8_t> source = patternBytes(3000);
    Files::File file(dir.file("image.bin"));
    ASSERT_TRUE(file.create(false));
    ASSERT_EQ(file.write(source.data(), static_cast<uint32_t>(source.size())), source.size());

    RandomAccessStreamBlockReader reader(file, 1024, 8, 0, 0);
    EXPECT_EQ(reader.blockCount(), 3u);
    checkReads(reader, source, 0,
               {
                   {2, 1, ErrorCodes::resOK, 952},
                   {0, 3, ErrorCodes::resOK, 3000},
                   {1, 1, ErrorCodes::resOK, 1024},
                   {3, 1, ErrorCodes::resOutOfBounds, 0},
               });
}

TEST(StreamBlockReader, StreamFailuresBecomeResults)
{
    TestSupport::TempDir dir;
    const std::vector<uint8_t> source = patternBytes(2048);
    {
        Files::File file(dir.file("image.bin"));
        ASSERT_TRUE(file.create(false));
        ASSERT_EQ(file.write(source.data(), 2048), 2048u);
    }

    // The file closes after the reader was made: its seek fails with EINVAL.
    Files::File file(dir.file("image.bin"));
    ASSERT_TRUE(file.open(false, false));
    RandomAccessStreamBlockReader reader(file, 512, 1, 0, 0);
    file.close();
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(reader.read(0, 1, buffer.data()), ErrorCodes::resInvalidParameter);

    // The image shrank below the window: the short read is an incomplete transfer.
    ASSERT_TRUE(file.open(true, false));
    RandomAccessStreamBlockReader shrinking(file, 512, 1, 0, 0);
    ASSERT_TRUE(file.truncate(700));
    EXPECT_EQ(shrinking.read(1, 1, buffer.data()), ErrorCodes::resIncompleteIO);
    EXPECT_EQ(shrinking.read(0, 1, buffer.data()), ErrorCodes::resOK);

    // A window beyond the memory block: the memory stream clamps the seek.
    PointerRandomAccessStream memory(source.data(), 100);
    RandomAccessStreamBlockReader outside(memory, 512, 1, 200, 1224);
    EXPECT_EQ(outside.read(0, 1, buffer.data()), ErrorCodes::resSeekError);
}

} // namespace
