/*
 * Runs whole operations and checks the transfers they request, the status they end with and the
 * bytes they leave behind. The fixture builds an image file and attaches it to a loop device; a
 * recorder placed in the device I/O seam passes calls on to the kernel and notes them. The image
 * starts with bytes of 128 and above while write runs produce bytes below 128, so comparing the
 * image before and after shows which parts were written. The time limit test uses a recorder
 * without the kernel and a fake clock, so it needs no root.
 */
#include "tests/app/Operation/OperationTestKit.h"

#include "devices/Linux/DeviceAccess.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace
{

using namespace Operations;
using Devices::Linux::closeRunDevice;
using Devices::Linux::openRunDevice;
using OperationTests::GeometryRun;
using TestSupport::RecordingDeviceIo;

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image of `blocks` blocks with a byte pattern, on a loop device of its own.
class LoopRunTest : public testing::Test
{
protected:
    // GTEST_SKIP returns from this function only, not from the test that called it. Each test
    // therefore has to check IsSkipped() right after attach and return, or it would go on without
    // a loop device.
    void attach(uint32_t sectorSize, uint64_t blocks, const std::string& options = "")
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop devices need root";
        FImage = FFolder.path() + "/disk.img";
        std::vector<char> bytes(sectorSize * blocks);
        // Setting the top bit keeps each byte at 128 or above: index 0 gives 0x80, index 3 gives
        // 0x87.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(0x80 | (i * 7 / 3));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loop device opens the image.
        std::ofstream(FImage, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FLoop = std::make_unique<TestSupport::LoopDevice>(FImage, options);
        if (!FLoop->available())
            GTEST_SKIP() << FLoop->reason();
    }

    // Members are destroyed in reverse order, so the loop device goes before the folder that holds
    // its image.
    TestSupport::TempDir FFolder;
    std::string FImage;
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
};

// Opens the node for the access the kind needs, runs the worker's loop and closes it again. The
// returned value is the result of begin; a failure during the ticks appears only in the run's
// status.
template <class Leaf>
ErrorCodes::EResult runOnLoop(GeometryRun<Leaf>& run, const std::string& node)
{
    int fd = -1;
    const bool write = isWriteKind(run.getKind());
    EXPECT_EQ(openRunDevice(node, write, fd), ErrorCodes::resOK);
    const ErrorCodes::EResult begun = run.run(fd);
    EXPECT_EQ(closeRunDevice(fd, write), ErrorCodes::resOK);
    return begun;
}

TEST_F(LoopRunTest, ReadRunsRequestEveryGroupOnceInOrder)
{
    attach(512, 4096);
    if (IsSkipped())
        return;
    RecordingDeviceIo recorder(RecordingDeviceIo::beKernel);
    Platform::ScopedDeviceIo seam(recorder);
    GeometryRun<OperationBenchmarkButterflyRead> run(512, 4096);
    run.blocksPerOperation = 8;
    run.maxMB = 1; // 2048 blocks, 256 groups
    // A quarter of 4096 blocks puts the start of the range at block 1024.
    run.startPosition = 0.25f;
    ASSERT_EQ(runOnLoop(run, FLoop->path()), ErrorCodes::resOK);
    const OperationStatus status = run.getStatus();
    // The loop leaves the operation in osFinalizing: neither the last tick nor end() moves it to
    // osCompleted.
    EXPECT_EQ(status.state, osFinalizing);
    EXPECT_EQ(status.result, ErrorCodes::resOK);
    EXPECT_EQ(status.ioByteCount, 2048u * 512);
    EXPECT_FLOAT_EQ(status.progress, 1.0f);
    const std::vector<RecordingDeviceIo::Transfer> transfers = recorder.transfers();
    ASSERT_EQ(transfers.size(), 256u);
    for (size_t i = 0; i < 256; ++i)
    {
        // Butterfly order takes groups from both ends in turn: 0, 255, 1, 254 and so on, meeting
        // at 128. Transfer 1 is group 255, at block 1024 + 2040 = 3064.
        const uint64_t group = i % 2 == 0 ? i / 2 : 255 - i / 2;
        EXPECT_EQ(transfers[i].offset, static_cast<int64_t>((1024 + group * 8) * 512)) << i;
        EXPECT_EQ(transfers[i].size, 4096u);
        EXPECT_FALSE(transfers[i].write);
    }
}

TEST_F(LoopRunTest, WriteRunsStayInsideTheirRange)
{
    attach(512, 4096);
    if (IsSkipped())
        return;
    const std::vector<uint8_t> before = readBytes(FImage);
    RecordingDeviceIo recorder(RecordingDeviceIo::beKernel);
    Platform::ScopedDeviceIo seam(recorder);
    GeometryRun<OperationBenchmarkRandomWrite> run(512, 4096);
    // 1 MB is 2048 blocks, which makes 128 groups of 16 blocks or 8192 bytes.
    run.blocksPerOperation = 16;
    run.maxMB = 1;
    ASSERT_EQ(runOnLoop(run, FLoop->path()), ErrorCodes::resOK);
    EXPECT_EQ(run.getStatus().state, osFinalizing);
    // The warm-up block at the start of the range, then each group once.
    const std::vector<RecordingDeviceIo::Transfer> transfers = recorder.transfers();
    ASSERT_EQ(transfers.size(), 1u + 128u);
    EXPECT_EQ(transfers[0].offset, 0);
    EXPECT_EQ(transfers[0].size, 512u);
    // The order is random, so only the set is checked: 128 different offsets in 128 transfers mean
    // that no group was written twice.
    std::set<int64_t> offsets;
    for (size_t i = 1; i < transfers.size(); ++i)
        offsets.insert(transfers[i].offset);
    EXPECT_EQ(offsets.size(), 128u);

    const std::vector<uint8_t> after = readBytes(FImage);
    ASSERT_EQ(after.size(), before.size());
    const size_t rangeEnd = 2048 * 512;
    // Each group is written from the same buffer, so all must equal group 0, which serves as the
    // reference.
    for (size_t group = 1; group < 128; ++group)
        ASSERT_TRUE(std::equal(after.begin(), after.begin() + 8192, after.begin() + group * 8192)) << group;
    // The old bytes were all 128 or above, so one value below 128 at every position proves that
    // the whole range was overwritten.
    for (size_t i = 0; i < rangeEnd; ++i)
        ASSERT_LT(after[i], 128) << i;
    EXPECT_TRUE(std::equal(after.begin() + rangeEnd, after.end(), before.begin() + rangeEnd));
}

TEST_F(LoopRunTest, WriteAtHalfLeavesTheFirstBlocksAlone)
{
    // With 4096-byte sectors and direct I/O, a transfer that is not aligned to a whole sector
    // would not be accepted.
    attach(4096, 1024, "--sector-size 4096 --direct-io=on");
    if (IsSkipped())
        return;
    const std::vector<uint8_t> before = readBytes(FImage);
    RecordingDeviceIo recorder(RecordingDeviceIo::beKernel);
    Platform::ScopedDeviceIo seam(recorder);
    GeometryRun<OperationBenchmarkSequentialWrite> run(4096, 1024);
    run.blocksPerOperation = 4;
    run.maxMB = 1; // 256 blocks from block 512
    run.startPosition = 0.5f;
    ASSERT_EQ(runOnLoop(run, FLoop->path()), ErrorCodes::resOK);
    EXPECT_EQ(run.getStatus().state, osFinalizing);
    EXPECT_EQ(run.getStatus().ioByteCount, 256u * 4096);
    const std::vector<RecordingDeviceIo::Transfer> transfers = recorder.transfers();
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(transfers[0].offset, 512 * 4096);
    for (const auto& transfer : transfers)
        EXPECT_EQ(transfer.offset % 4096, 0);
    const std::vector<uint8_t> after = readBytes(FImage);
    // The range runs from block 512 up to, but not including, block 768. Everything on both sides
    // of it must match the old image.
    const size_t first = 512 * 4096, last = 768 * 4096;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + first, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + last, after.end(), before.begin() + last));
}

TEST_F(LoopRunTest, FailedWarmUpWriteEndsTheRunAlone)
{
    attach(512, 1024);
    if (IsSkipped())
        return;
    RecordingDeviceIo recorder(RecordingDeviceIo::beKernel);
    // Each write fails the way a system call does, with -1 and errno set, while other calls still
    // reach the kernel.
    recorder.FScript = [](const RecordingDeviceIo::Event& call) -> int64_t {
        if (call.event != RecordingDeviceIo::evWrite)
            return RecordingDeviceIo::passOn;
        errno = EIO;
        return -1;
    };
    Platform::ScopedDeviceIo seam(recorder);
    GeometryRun<OperationDiagnosticSequentialWrite> run(512, 1024);
    run.blocksPerOperation = 8;
    // begin succeeds even so, because the warm-up write belongs to the ticks. The error shows in
    // the status, and the single recorded transfer proves that no group was tried after it.
    ASSERT_EQ(runOnLoop(run, FLoop->path()), ErrorCodes::resOK);
    const OperationStatus status = run.getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resIOError);
    EXPECT_EQ(status.ioByteCount, 0u);
    EXPECT_EQ(recorder.transfers().size(), 1u);
}

TEST_F(LoopRunTest, ReadOnlyDeviceRefusesTheFirstWrite)
{
    attach(512, 1024, "-r");
    if (IsSkipped())
        return;
    const std::vector<uint8_t> before = readBytes(FImage);
    GeometryRun<OperationDiagnosticSequentialWrite> run(512, 1024);
    run.blocksPerOperation = 8;
    int fd = -1;
    const ErrorCodes::EResult opened = openRunDevice(FLoop->path(), true, fd);
    // A read-only device may be refused at open or at the first write. Both ways are accepted,
    // provided they report resAccessDenied and leave the image as it was.
    if (opened == ErrorCodes::resOK)
    {
        EXPECT_EQ(run.run(fd), ErrorCodes::resOK);
        closeRunDevice(fd, true);
        EXPECT_EQ(run.getStatus().state, osFailed);
        EXPECT_EQ(run.getStatus().result, ErrorCodes::resAccessDenied);
    }
    else
    {
        EXPECT_EQ(opened, ErrorCodes::resAccessDenied);
    }
    EXPECT_EQ(readBytes(FImage), before);
}

TEST(PatternTimeLimit, FinalizesOnTheFirstTickPastTheLimit)
{
    // 40 ticks of 1024 one-block reads; each tick's transfers take one second
    // on the clock the test drives.
    const uint64_t blocks = 40 * 1024;
    RecordingDeviceIo device(blocks * 512);
    Platform::ScopedDeviceIo seam(device);
    GeometryRun<OperationBenchmarkSequentialRead> run(512, blocks);
    run.blocksPerOperation = 1;
    run.maxMB = -1;
    run.maxSeconds = 30;
    // The value must not be 0, which would select the real clock.
    run.FFakeNow = 1000000;
    run.FFakeStep = 1000000; // from the start reading to the stop reading
    ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
    run.publishRunning();
    // Starts at 1 because the tick that returns false is not counted inside the loop. The ticks
    // are called directly here so that the progress can be checked between them.
    int ticks = 1;
    while (run.tick(1000))
    {
        ++ticks;
        ASSERT_LT(run.getStatus().progress, 1.0f);
    }
    // Thirty ticks of one second reach the 30 s limit, with 10 of the 40 ticks' worth of blocks
    // still unread. By blocks the progress would be 0.75, so a value of at least 1 has to come
    // from the time used.
    EXPECT_EQ(ticks, 30);
    const OperationStatus status = run.getStatus();
    EXPECT_EQ(status.state, osFinalizing);
    EXPECT_EQ(status.result, ErrorCodes::resOK);
    EXPECT_EQ(status.elapsedUS, 30000000u);
    EXPECT_GE(status.progress, 1.0f);
    EXPECT_EQ(status.ioByteCount, 30u * 1024 * 512);
}

} // namespace
