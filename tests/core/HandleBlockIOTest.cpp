/*
 * Tests block input and output in two layers. Utils::transferFully is driven by scripted steps
 * instead of system calls, which shows how it repeats, continues and stops. HandleBlockReader and
 * HandleBlockWriter then work on real descriptors (image files, /dev/null, a memory file, a loop
 * device), where a block range is checked first, then moved, and the outcome turned into an
 * EResult. The descriptors go straight into the reader or writer, and the tests do not close those
 * themselves.
 */
#include "core/FullTransfer.h"
#include "core/ErrnoText.h"
#include "core/HandleBlockIO.h"

#include "tests/support/LoopDevice.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

using ErrorCodes::EResult;
using Utils::HandleBlockReader;
using Utils::HandleBlockWriter;

// One scripted answer of a fake system call: bytes moved, or -1 with an errno.
struct Answer
{
    ssize_t result;
    // Left out in the rows for a step that succeeds, so {10} means ten bytes moved and errno 0.
    int error = 0;
};

// The arguments of one step: the bytes moved so far and the bytes asked for now. The defaulted
// comparison lets whole call lists be compared.
struct Call
{
    uint64_t done;
    size_t piece;
    bool operator==(const Call&) const = default;
};

TEST(FullTransfer, RepeatsInterruptedAndShortCalls)
{
    // In "short pieces continue", 3 of 10 bytes arrive, so the next request is {3, 7}. EINTR
    // repeats exactly that request, 4 more bytes lead to {7, 3}, and the last 3 finish it. An
    // answer of 0 ends the transfer without an error, a failure keeps the count moved before it,
    // and a claim of 50 for a request of 10 counts as 10.
    const struct
    {
        const char* name;
        uint64_t length;
        std::vector<Answer> answers;
        uint64_t transferred;
        int error;
        std::vector<Call> calls;
    } cases[] = {
        {"whole at once", 10, {{10}}, 10, 0, {{0, 10}}},
        {"nothing asked", 0, {}, 0, 0, {}},
        {"interrupted, then whole", 10, {{-1, EINTR}, {10}}, 10, 0, {{0, 10}, {0, 10}}},
        {"short pieces continue", 10, {{3}, {-1, EINTR}, {4}, {3}}, 10, 0, {{0, 10}, {3, 7}, {3, 7}, {7, 3}}},
        {"the data ends early", 10, {{6}, {0}}, 6, 0, {{0, 10}, {6, 4}}},
        {"a failure after a piece", 10, {{4}, {-1, EIO}}, 4, EIO, {{0, 10}, {4, 6}}},
        {"a failure at once", 10, {{-1, ENOSPC}}, 0, ENOSPC, {{0, 10}}},
        {"a step claiming too much", 10, {{50}}, 10, 0, {{0, 10}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Call> calls;
        size_t next = 0;
        const Utils::TransferOutcome outcome = Utils::transferFully(c.length, [&](uint64_t done, size_t piece) {
            calls.push_back({done, piece});
            // A call beyond the script is reported here instead of reading past the answers;
            // returning 0 then ends the transfer.
            if (next >= c.answers.size())
            {
                ADD_FAILURE() << "more calls than scripted";
                return ssize_t(0);
            }
            const Answer answer = c.answers[next++];
            // Set on success too, so no errno from an earlier step or row can leak into this one.
            errno = answer.error;
            return answer.result;
        });
        EXPECT_EQ(outcome.transferred, c.transferred);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(FullTransfer, RequestsOf4GiBAndMoreMoveInPieces)
{
    const uint64_t length = (uint64_t(5) << 30) + 12; // 5 GiB and 12 bytes: 12 after 32-bit wrap-around
    std::vector<Call> calls;
    // The step only claims to have moved the bytes, so 5 GiB can be asked for without a buffer.
    const Utils::TransferOutcome outcome = Utils::transferFully(length, [&](uint64_t done, size_t piece) {
        calls.push_back({done, piece});
        return static_cast<ssize_t>(piece);
    });
    EXPECT_EQ(outcome.transferred, length);
    EXPECT_EQ(outcome.error, 0);
    // Five calls cover the 5 GiB and a sixth the remaining 12 bytes. A length cut to 32 bits would
    // not add up to the total checked above.
    ASSERT_EQ(calls.size(), 6u);
    uint64_t expectedDone = 0;
    for (const Call& call : calls)
    {
        EXPECT_EQ(call.done, expectedDone);
        EXPECT_LE(call.piece, Utils::maxTransferPiece);
        expectedDone += call.piece;
    }
    EXPECT_EQ(calls.back().piece, 12u);
}

// The bytes depend on the block as well as on the place in it, so a block stored at the wrong
// number is noticed. With 512-byte blocks and seed 1, byte 0 is 1 and byte 512 is 1 + 31 + 10 =
// 42, as 512 % 251 is 10; sums wrap at 256.
std::vector<uint8_t> blockPattern(uint32_t blocks, uint32_t blockSize, uint8_t seed)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * blockSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i / blockSize * 31 + i % 251);
    return bytes;
}

// Uses EXPECT because ASSERT can only return from a void function. After a failure the caller gets
// -1 and goes on with it. The mode 0644 matters only when flags contains O_CREAT.
int openOrFail(const std::string& path, int flags)
{
    const int handle = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    EXPECT_GE(handle, 0) << path << ": " << Utils::errnoMessage(errno);
    return handle;
}

// A read error ends the loop just like the end of the file, so callers check the size before they
// compare contents.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    const int handle = openOrFail(path, O_RDONLY);
    uint8_t chunk[4096];
    for (ssize_t got; (got = ::read(handle, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    ::close(handle);
    return bytes;
}

TEST(HandleBlockIO, WrittenBlocksReadBackAtTheirPlaces)
{
    TestSupport::TempDir dir;
    const std::string image = dir.file("disk.img");
    constexpr uint32_t blockSize = 512;
    {
        HandleBlockWriter writer(openOrFail(image, O_RDWR | O_CREAT), blockSize, 100, 16);
        EXPECT_EQ(writer.blockCount(), 100u);
        EXPECT_EQ(writer.blockSize(), blockSize);
        EXPECT_EQ(writer.optimalBlockCount(), 16u);
        const std::vector<uint8_t> head = blockPattern(3, blockSize, 1);
        const std::vector<uint8_t> tail = blockPattern(1, blockSize, 2);
        EXPECT_EQ(writer.write(0, 3, head.data()), ErrorCodes::resOK);
        // Block 99 starts at byte 50688 and ends at 51200, which is 100 * 512. Blocks 3 to 98 are
        // never written and remain a hole in the file.
        EXPECT_EQ(writer.write(99, 1, tail.data()), ErrorCodes::resOK); // ends exactly at the block count
        EXPECT_EQ(writer.write(99, 2, tail.data()), ErrorCodes::resOutOfBounds);
        EXPECT_EQ(writer.write(100, 1, tail.data()), ErrorCodes::resOutOfBounds);
    }
    const std::vector<uint8_t> onDisk = fileBytes(image);
    // The exact size also shows that the two refused writes did not lengthen the file.
    ASSERT_EQ(onDisk.size(), 100u * blockSize);
    EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.begin() + 3 * blockSize, blockPattern(3, blockSize, 1).begin()));
    EXPECT_TRUE(std::equal(onDisk.end() - blockSize, onDisk.end(), blockPattern(1, blockSize, 2).begin()));

    HandleBlockReader reader(openOrFail(image, O_RDONLY), blockSize, 100, 16);
    // Filled with a marker value, so bytes that the read fails to deliver do not pass for an empty
    // result.
    std::vector<uint8_t> buffer(2 * blockSize, 0xEE);
    EXPECT_EQ(reader.read(1, 2, buffer.data()), ErrorCodes::resOK);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), onDisk.begin() + blockSize));
    EXPECT_EQ(reader.read(99, 1, buffer.data()), ErrorCodes::resOK);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + blockSize, onDisk.end() - blockSize));
    // A request for no blocks succeeds.
    EXPECT_EQ(reader.read(0, 0, buffer.data()), ErrorCodes::resOK);
}

TEST(HandleBlockIO, RangesAreCheckedBeforeTheHandleIsTouched)
{
    // An invalid descriptor: any call on it would fail with EBADF.
    HandleBlockReader reader(-1, 512, 100, 1);
    HandleBlockWriter writer(-1, 512, 100, 1);
    std::vector<uint8_t> buffer(1024);
    // The third row catches a check that adds: 2^64 - 1 plus 2 wraps to 1, which would seem to lie
    // within 100 blocks. Only the last row reaches the descriptor, so only there does EBADF become
    // a result.
    const struct { uint64_t first; uint32_t count; EResult expected; } cases[] = {
        {99, 2, ErrorCodes::resOutOfBounds},
        {100, 1, ErrorCodes::resOutOfBounds},
        {~uint64_t(0), 2, ErrorCodes::resOutOfBounds},
        {0, 0xFFFFFFFFu, ErrorCodes::resOutOfBounds},
        {99, 1, ErrorCodes::resUnhandledOSError}, // inside: the call is made and fails
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(reader.read(c.first, c.count, buffer.data()), c.expected) << c.first << "+" << c.count;
        EXPECT_EQ(writer.write(c.first, c.count, buffer.data()), c.expected) << c.first << "+" << c.count;
    }

    // Block numbers whose byte position does not fit in a file offset.
    HandleBlockReader huge(-1, 4096, ~uint64_t(0), 1);
    // Block 2^52 is within the block count, but 2^52 * 4096 is 2^64, which wraps to 0 in 64 bits.
    // Unchecked, the request would go to the start of the device.
    EXPECT_EQ(huge.read(uint64_t(1) << 52, 1, buffer.data()), ErrorCodes::resOutOfBounds);
}

TEST(HandleBlockIO, ShortDataAndFailuresBecomeResults)
{
    TestSupport::TempDir dir;
    const std::string image = dir.file("short.img");
    {
        const int handle = openOrFail(image, O_RDWR | O_CREAT);
        ASSERT_EQ(::ftruncate(handle, 1000), 0); // one block and a half
        ::close(handle);
    }
    std::vector<uint8_t> buffer(2048);
    // The reader is told of 4 blocks while the file holds 1000 bytes, so all these ranges pass the
    // check and the shortage shows only in the transfer. Block 1 yields 488 of its 512 bytes;
    // block 3 starts at 1536, past the end, and yields none.
    HandleBlockReader reader(openOrFail(image, O_RDONLY), 512, 4, 1);
    EXPECT_EQ(reader.read(0, 1, buffer.data()), ErrorCodes::resOK);
    EXPECT_EQ(reader.read(1, 1, buffer.data()), ErrorCodes::resIncompleteIO);
    EXPECT_EQ(reader.read(0, 4, buffer.data()), ErrorCodes::resIncompleteIO);
    EXPECT_EQ(reader.read(3, 1, buffer.data()), ErrorCodes::resIncompleteIO);

    // Writing through a descriptor opened for reading only.
    HandleBlockWriter writer(openOrFail(image, O_RDONLY), 512, 4, 1);
    EXPECT_EQ(writer.write(0, 1, buffer.data()), ErrorCodes::mapErrno(EBADF));

    // A directory cannot be read as blocks.
    HandleBlockReader directory(openOrFail(dir.path(), O_RDONLY), 512, 4, 1);
    // Opening a directory for reading succeeds; it is the read that fails with EISDIR.
    EXPECT_EQ(directory.read(0, 1, buffer.data()), ErrorCodes::mapErrno(EISDIR));
}

// Address space for 4 GiB, never backed by memory: it reads as zeros, and
// the transfers below never write into it.
class UnbackedBuffer
{
public:
    explicit UnbackedBuffer(uint64_t size) : FSize(size)
    {
        // MAP_NORESERVE asks the system not to set memory aside for the whole range. With
        // PROT_READ alone, a write into it would crash the test.
        FData = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~UnbackedBuffer()
    {
        // mmap reports failure with MAP_FAILED, not with a null pointer, and such a value must not
        // be unmapped.
        if (FData != MAP_FAILED)
            ::munmap(FData, FSize);
    }
    bool valid() const { return FData != MAP_FAILED; }
    void* data() const { return FData; }

private:
    uint64_t FSize;
    void* FData;
};

TEST(HandleBlockIO, RequestsOf4GiBAreMovedWholeNotWrapped)
{
    constexpr uint32_t blockSize = 4096;
    constexpr uint32_t count = uint32_t(1) << 20; // 4 GiB: 0 in 32 bits
    UnbackedBuffer buffer(uint64_t(count) * blockSize);
    if (!buffer.valid())
        GTEST_SKIP() << "no address space for a 4 GiB buffer";

    // /dev/null takes every byte: the whole request is written, in pieces.
    HandleBlockWriter sink(openOrFail("/dev/null", O_WRONLY), blockSize, count, 1);
    EXPECT_EQ(sink.write(0, count, buffer.data()), ErrorCodes::resOK);

    // A memory file that may not grow past two blocks takes those and refuses
    // the rest, which a wrapped length would never have asked for.
    const int small = ::memfd_create("two-blocks", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(small, 0);
    // The size has to be set before the seal is added, since F_SEAL_GROW would refuse this growth
    // as well.
    ASSERT_EQ(::ftruncate(small, 2 * blockSize), 0);
    ASSERT_EQ(::fcntl(small, F_ADD_SEALS, F_SEAL_GROW), 0);
    // The writer is told of the full block count although the file holds two blocks. The range
    // check therefore passes, and the refusal comes from the system.
    HandleBlockWriter bounded(small, blockSize, count, 1);
    EXPECT_EQ(bounded.write(0, count, buffer.data()), ErrorCodes::resAccessDenied);

    // /dev/null delivers nothing: the request comes up short instead of
    // "succeeding" with the nothing a wrapped length asks for.
    HandleBlockReader reader(openOrFail("/dev/null", O_RDONLY), blockSize, count, 1);
    EXPECT_EQ(reader.read(0, count, buffer.data()), ErrorCodes::resIncompleteIO);
}

TEST(HandleBlockIO, LoopDeviceRoundTrip)
{
    TestSupport::TempDir dir;
    const std::string image = dir.file("loop.img");
    constexpr uint32_t blockSize = 512;
    constexpr uint32_t blocks = 2048; // 1 MiB
    {
        const int handle = openOrFail(image, O_RDWR | O_CREAT);
        // Gives the image its full 1048576 bytes before the loop device is set up on it, since the
        // device's size comes from the file.
        ASSERT_EQ(::ftruncate(handle, uint64_t(blocks) * blockSize), 0);
        ::close(handle);
    }
    TestSupport::LoopDevice loop(image);
    if (!loop.available())
        GTEST_SKIP() << "loop device test skipped: " << loop.reason();

    const std::vector<uint8_t> written = blockPattern(8, blockSize, 9);
    {
        HandleBlockWriter writer(openOrFail(loop.path(), O_RDWR), blockSize, blocks, 128);
        // Blocks 2040 to 2047 are the last eight. Starting one later would need block 2048, one
        // past the end, and is refused.
        EXPECT_EQ(writer.write(blocks - 8, 8, written.data()), ErrorCodes::resOK);
        EXPECT_EQ(writer.write(blocks - 7, 8, written.data()), ErrorCodes::resOutOfBounds);
    } // synced here

    // Opened after the writer's block has ended, so the data is read through a separate descriptor
    // once the writer is done with it.
    HandleBlockReader reader(openOrFail(loop.path(), O_RDONLY), blockSize, blocks, 128);
    std::vector<uint8_t> buffer(written.size());
    EXPECT_EQ(reader.read(blocks - 8, 8, buffer.data()), ErrorCodes::resOK);
    EXPECT_EQ(buffer, written);

    // The writes went through the device into the image file.
    const std::vector<uint8_t> onDisk = fileBytes(image);
    ASSERT_EQ(onDisk.size(), uint64_t(blocks) * blockSize);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), onDisk.end() - written.size()));
}

} // namespace
