// Transfers past 4 GiB through the operations' I/O routines on a loop device
// over a sparse 8 GiB image: a position kept in 32 bits would land 4 GiB
// early. Needs root; skips itself with the reason otherwise.

#include "tests/app/Operation/OperationTestKit.h"

#include "tests/support/LoopDevice.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Operations;
using OperationTests::GeometryRun;

constexpr uint64_t gib = uint64_t{1} << 30;
constexpr uint32_t blockSize = 512;
constexpr uint32_t blocks = 8;
// 4096 bytes, the length of each transfer and of each comparison below.
constexpr size_t bytes = blocks * blockSize;

// Two seeds give blocks that differ at every byte, since both step by 7 from different starts. A
// transfer that lands on the wrong data therefore cannot match by chance.
std::vector<uint8_t> pattern(uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 7);
    return data;
}

// Reads the image file itself and not the loop device, so a position that went wrong on the way to
// the device shows here.
std::vector<uint8_t> imageAt(int image, uint64_t position)
{
    std::vector<uint8_t> data(bytes);
    EXPECT_EQ(::pread(image, data.data(), bytes, static_cast<off_t>(position)), static_cast<ssize_t>(bytes));
    return data;
}

TEST(OperationIOLive, TransfersPastFourGiBLandAtTheirPosition)
{
    if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    TestSupport::TempDir dir;
    const std::string imagePath = dir.file("disk.img");
    const int image = ::open(imagePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(image, 0);
    // The file is all hole after this and reads as zeros, which the check at 1 GiB relies on.
    ASSERT_EQ(::ftruncate(image, static_cast<off_t>(8 * gib)), 0);
    TestSupport::LoopDevice loop(imagePath);
    ASSERT_TRUE(loop.available()) << loop.reason();
    // O_DIRECT keeps the device's page cache out of both transfers, so the data really passes
    // through to the image and back.
    const int device = ::open(loop.path().c_str(), O_RDWR | O_DIRECT | O_DSYNC | O_CLOEXEC);
    ASSERT_GE(device, 0) << loop.path();

    // 8 GiB in blocks of 512 bytes are 16777216 blocks, so both positions below lie within the
    // geometry.
    GeometryRun<OperationDiagnosticSequentialWrite> run(blockSize, 8 * gib / blockSize);
    run.blocksPerOperation = blocks;
    ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
    ASSERT_GE(run.bufferSize(), bytes);

    // Written at 5 GiB plus a block: there and not 4 GiB earlier.
    const uint64_t writeAt = 5 * gib + blockSize;
    const std::vector<uint8_t> written = pattern(1);
    std::copy(written.begin(), written.end(), run.bufferData());
    // The block number is 10485761 and fits into 32 bits, but its byte position 5368709632 does
    // not. Cut to 32 bits it would be 1073742336, which is 1 GiB plus a block.
    ASSERT_EQ(run.doWrite(device, writeAt / blockSize, blocks), ErrorCodes::resOK);
    EXPECT_TRUE(imageAt(image, writeAt) == written) << "not at 5 GiB";
    EXPECT_TRUE(imageAt(image, writeAt - 4 * gib) == std::vector<uint8_t>(bytes, 0)) << "written at 1 GiB";

    // Read at 6 GiB plus two blocks, with other data 4 GiB earlier.
    const uint64_t readAt = 6 * gib + 2 * blockSize;
    const std::vector<uint8_t> stored = pattern(2);
    ASSERT_EQ(::pwrite(image, stored.data(), bytes, static_cast<off_t>(readAt)), static_cast<ssize_t>(bytes));
    // The decoy lies at 2 GiB plus two blocks, where a position cut to 32 bits would read. Such a
    // read returns this pattern and fails the comparison.
    const std::vector<uint8_t> decoy = pattern(3);
    ASSERT_EQ(::pwrite(image, decoy.data(), bytes, static_cast<off_t>(readAt - 4 * gib)), static_cast<ssize_t>(bytes));
    // Puts both patterns into the file before the device read, which need not go through the
    // image's page cache.
    ASSERT_EQ(::fsync(image), 0);
    ASSERT_EQ(run.doRead(device, readAt / blockSize, blocks), ErrorCodes::resOK);
    EXPECT_TRUE(std::vector<uint8_t>(run.bufferData(), run.bufferData() + bytes) == stored) << "not read at 6 GiB";

    run.end();
    ::close(device);
    ::close(image);
}

} // namespace
