/*
 * Checks how an operation's doRead and doWrite turn block numbers into byte transfers, against a
 * device held in memory. A begun run issues its requests through the installed seam, and the
 * device records each transfer, so a test can compare offsets and sizes. A script may answer a
 * call in the device's place, with a short count or an errno, to drive the continuation and error
 * paths.
 */
#include "tests/app/Operation/OperationTestKit.h"

#include "core/LogLevel.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

namespace
{

using namespace Operations;
using OperationTests::GeometryRun;
using TestSupport::RecordingDeviceIo;

// A run of 8-block requests over 64 blocks of 512 bytes, begun.
struct BegunRead
{
    BegunRead() : device(64 * 512), seam(device)
    {
        run.blocksPerOperation = 8;
        EXPECT_EQ(run.begin(nullptr), ErrorCodes::resOK);
        // Drops whatever begin() recorded, so that the transfers counted later are the test's own.
        device.FEvents.clear();
    }
    // The order of these members matters: the seam needs the device built first, and the run is
    // destroyed before either of them.
    RecordingDeviceIo device;
    Platform::ScopedDeviceIo seam;
    GeometryRun<OperationDiagnosticSequentialRead> run{512, 64};
};

TEST(OperationIO, ReadPositionsAtBlockTimesBlockSize)
{
    BegunRead fixture;
    // Each byte holds its block's number, so data read from the wrong place shows; 64 blocks fit
    // in a byte.
    for (size_t i = 0; i < fixture.device.FData.size(); ++i)
        fixture.device.FData[i] = static_cast<uint8_t>(i / 512);
    ASSERT_EQ(fixture.run.doRead(1000, 10, 2), ErrorCodes::resOK);
    ASSERT_EQ(fixture.device.transfers().size(), 1u);
    EXPECT_EQ(fixture.device.transfers()[0].offset, 5120);
    EXPECT_EQ(fixture.device.transfers()[0].size, 1024u);
    EXPECT_EQ(fixture.run.bufferData()[0], 10);
    EXPECT_EQ(fixture.run.bufferData()[1023], 11);
}

TEST(OperationIO, PartialTransfersAndInterruptionsAreContinued)
{
    BegunRead fixture;
    int calls = 0;
    fixture.device.FScript = [&calls](const RecordingDeviceIo::Event&) -> int64_t {
        switch (calls++)
        {
        case 0:
            return 100; // a partial transfer
        case 1:
            errno = EINTR;
            return -1;
        case 2:
            return 512;
        default:
            return RecordingDeviceIo::passOn;
        }
    };
    ASSERT_EQ(fixture.run.doWrite(1000, 8, 8), ErrorCodes::resOK);
    const auto& transfers = fixture.device.transfers();
    ASSERT_EQ(transfers.size(), 4u);
    // The write starts at 4096. After 100 bytes it goes on at 4196, the interrupted call is
    // repeated there, and 512 more bytes lead to 4708 with 3484 left.
    EXPECT_EQ(transfers[1].offset, 8 * 512 + 100);
    EXPECT_EQ(transfers[3].offset, 8 * 512 + 612);
    EXPECT_EQ(transfers[3].size, 4096u - 612);
}

TEST(OperationIO, ShortTransferIsIncompleteAndFailuresAreMapped)
{
    struct Row
    {
        int error; // 0: the device ends early
        ErrorCodes::EResult result;
    };
    for (const Row& row : {Row{0, ErrorCodes::resIncompleteIO}, Row{EIO, ErrorCodes::resIOError},
                           Row{EACCES, ErrorCodes::resAccessDenied}, Row{ENOSPC, ErrorCodes::resOutOfSpace}})
    {
        BegunRead fixture;
        fixture.device.FScript = [&row](const RecordingDeviceIo::Event& transfer) -> int64_t {
            // The first 1024 bytes arrive, then the call at 29696 gets 0, which ends the request
            // short.
            if (row.error == 0)
                return transfer.size > 0 && transfer.offset == 56 * 512 ? 1024 : 0;
            errno = row.error;
            return -1;
        };
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(fixture.run.doRead(1000, 56, 8), row.result) << row.error;
        ASSERT_FALSE(capture.lines().empty());
        const auto& line = capture.lines().back();
        EXPECT_EQ(line.level, Log::levWarning);
        EXPECT_EQ(line.function, "OperationIO::doRead");
        // The message names the whole request, 56 * 512 and 8 * 512, not the remainder.
        EXPECT_NE(line.message.find("Read 28672,4096"), std::string::npos) << line.message;
        if (row.error != 0)
        {
            EXPECT_NE(line.message.find(std::to_string(row.error) + " ("), std::string::npos) << line.message;
        }
        EXPECT_NE(line.object.find("BlockSize=512"), std::string::npos) << line.object;
    }
}

TEST(OperationIO, RefusesRequestsBeyondBufferOrOffsets)
{
    BegunRead fixture;
    TestSupport::ScopedLogCapture capture;
    // Nine blocks exceed the buffer of eight.
    EXPECT_EQ(fixture.run.doRead(1000, 0, 9), ErrorCodes::resInvalidParameter);
    // This block times 512 no longer fits in 64 bits.
    EXPECT_EQ(fixture.run.doWrite(1000, UINT64_MAX / 256, 1), ErrorCodes::resInvalidParameter);
    // The start, 2^63 - 512, still fits a signed offset, but the end 4096 bytes later does not.
    EXPECT_EQ(fixture.run.doWrite(1000, (uint64_t(1) << 63) / 512 - 1, 8), ErrorCodes::resInvalidParameter);
    EXPECT_TRUE(fixture.device.transfers().empty());
    EXPECT_TRUE(capture.contains("Seek "));
}

} // namespace
