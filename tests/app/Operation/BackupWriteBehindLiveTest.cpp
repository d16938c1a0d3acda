// A backup sends its image to the disk while it reads the device, through
// the real worker on loop devices the tests attach; the image's write-out is
// seen, and failed, through the device calls. Needs root; skips itself with
// the reason otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::RecordingDeviceIo;

constexpr uint64_t step = OperationBackupRestore::writeBehindStep;
constexpr uint64_t window = OperationBackupRestore::writeBehindWindow;
// Past the window by a few steps, and not a whole number of them.
constexpr uint64_t writeBehindDeviceBytes = window + 4 * step + 512 * 1024;
constexpr int64_t request = 1024 * 512;
// A descriptor the seam did not open: the image's.
const std::string writeBehindImagePath = "?";
constexpr unsigned waitFlags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

class BackupWriteBehindLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason({"losetup"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // A backup of a loop device over patterned bytes into `image`, through
    // `io`; the operation's last snapshot.
    OperationStatus backUp(RecordingDeviceIo& io, const std::string& image, std::string& loopPath)
    {
        writeFile(backing(), patternBytes(writeBehindDeviceBytes, 8));
        TestSupport::LoopDevice loop(backing(), "--direct-io=on");
        EXPECT_TRUE(loop.available()) << loop.reason();
        if (!loop.available())
            return {};
        loopPath = loop.path();
        io.ownNode(loop.path());
        LoopWorker worker;
        KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
        EXPECT_NE(device, nullptr);
        if (!device)
            return {};
        auto* backup = worker.add<OperationBackup>(device);
        backup->fileName = image;
        {
            Platform::ScopedDeviceIo scoped(io);
            EXPECT_TRUE(worker.run());
        }
        return backup->getStatus();
    }

    std::string backing() const { return FDir.file("device.img"); }

    // `script`, with the image's writes from the window and two steps on
    // held until the image was flushed once (a minute at most): the flush
    // runs on a thread of its own, which the copy of a small loop device
    // could otherwise outrun to its end.
    RecordingDeviceIo::Script holdingWritesUntilFlushed(RecordingDeviceIo::Script script)
    {
        return [this, script](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.path == writeBehindImagePath && call.event == RecordingDeviceIo::evFsync)
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FFlushSeen = true;
                FFlushed.notify_all();
            }
            else if (call.path == writeBehindImagePath && call.event == RecordingDeviceIo::evWrite &&
                     static_cast<uint64_t>(call.offset) >= window + 2 * step)
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FFlushed.wait_for(lock, std::chrono::minutes(1), [this] { return FFlushSeen; });
            }
            return script ? script(call) : RecordingDeviceIo::passOn;
        };
    }

    TestSupport::TempDir FDir;
    std::mutex FMutex;
    std::condition_variable FFlushed;
    bool FFlushSeen = false;
};

// In the order the worker made them, the image's writes and write-outs:
// each whole step is sent once written, before the next write, and no write
// ever finds more than the window unwritten behind it but its own request.
// The first write-out, and a flush, come while the device is still being
// read, not at the flush of the end.
TEST_F(BackupWriteBehindLive, TheImageIsWrittenOutWhileTheDeviceIsRead)
{
    const std::string image = FDir.file("copy.img");
    RecordingDeviceIo io(RecordingDeviceIo::beKernel);
    io.FScript = holdingWritesUntilFlushed(nullptr);
    std::string loopPath;
    const OperationStatus status = backUp(io, image, loopPath);
    ASSERT_FALSE(loopPath.empty());
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(status.ioByteCount, writeBehindDeviceBytes);
    EXPECT_TRUE(readFile(image) == patternBytes(writeBehindDeviceBytes, 8)) << "the image equals the device";

    uint64_t written = 0, started = 0, writtenOut = 0, mostUnwritten = 0;
    int firstWriteOut = -1;
    std::vector<std::string> wrong;
    for (size_t i = 0; i < io.FEvents.size(); ++i)
    {
        const RecordingDeviceIo::Event& call = io.FEvents[i];
        if (call.path != writeBehindImagePath)
            continue;
        const auto at = static_cast<uint64_t>(call.offset);
        if (call.event == RecordingDeviceIo::evWrite)
        {
            if (started != written - written % step)
                wrong.push_back("a write at " + std::to_string(at) + " before the write-out up to " +
                                std::to_string(written - written % step));
            written = std::max<uint64_t>(written, at + call.size);
            mostUnwritten = std::max(mostUnwritten, written - writtenOut);
        }
        else if (call.event == RecordingDeviceIo::evSyncRange && static_cast<unsigned>(call.flags) == SYNC_FILE_RANGE_WRITE)
        {
            if (at != started || at + call.size > written)
                wrong.push_back("write-out of " + std::to_string(at) + " out of turn");
            started = at + call.size;
            if (firstWriteOut < 0)
                firstWriteOut = static_cast<int>(i);
        }
        else if (call.event == RecordingDeviceIo::evSyncRange && static_cast<unsigned>(call.flags) == waitFlags)
        {
            if (at != writtenOut || at + call.size > started)
                wrong.push_back("wait for " + std::to_string(at) + " before its write-out");
            writtenOut = at + call.size;
        }
        else if (call.event == RecordingDeviceIo::evSyncRange)
            wrong.push_back("write-out flags " + std::to_string(call.flags));
    }
    // The first few say enough.
    wrong.resize(std::min<size_t>(wrong.size(), 5));
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(started, writeBehindDeviceBytes - writeBehindDeviceBytes % step) << "every whole step sent";
    EXPECT_GT(writtenOut, 0u) << "waited for the oldest steps";
    EXPECT_LE(mostUnwritten, window + request) << "unwritten image behind a write";
    ASSERT_GE(firstWriteOut, 0);
    EXPECT_LT(firstWriteOut, io.last(RecordingDeviceIo::evRead, loopPath)) << "a write-out before the last read";
    const int firstFlush = io.first(RecordingDeviceIo::evFsync, writeBehindImagePath);
    ASSERT_GE(firstFlush, 0) << "the image was flushed while it grew";
    EXPECT_LT(firstFlush, io.last(RecordingDeviceIo::evRead, loopPath)) << "a flush before the last read";
}

// A write-out that fails, started or waited for, and a flush made while the
// image grows that fails, fail the backup as a failed write does: no image
// where there was none, the earlier one as it was, and no temporary.
TEST_F(BackupWriteBehindLive, AFailedWriteOutFailsTheBackupAndKeepsNothing)
{
    const struct
    {
        RecordingDeviceIo::EEvent event;
        unsigned flags;
        int error;
        bool earlier;
        ErrorCodes::EResult result;
    } cases[] = {{RecordingDeviceIo::evSyncRange, SYNC_FILE_RANGE_WRITE, EIO, false, ErrorCodes::resIOError},
                 {RecordingDeviceIo::evSyncRange, waitFlags, EIO, true, ErrorCodes::resIOError},
                 {RecordingDeviceIo::evSyncRange, waitFlags, ENOSPC, false, ErrorCodes::resOutOfSpace},
                 {RecordingDeviceIo::evFsync, 0, EIO, true, ErrorCodes::resIOError},
                 {RecordingDeviceIo::evFsync, 0, ENOSPC, false, ErrorCodes::resOutOfSpace}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.event) + " " + std::to_string(c.flags) + " " + std::to_string(c.error));
        FFlushSeen = false;
        const std::string folder = FDir.file("images");
        std::filesystem::create_directories(folder);
        const std::string image = folder + "/disk.img";
        const std::string earlier = "last week's image";
        if (c.earlier)
            writeFile(image, earlier);

        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        int failed = 0;
        io.FScript = holdingWritesUntilFlushed([&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.event == c.event && call.path == writeBehindImagePath &&
                static_cast<unsigned>(call.flags) == c.flags && failed++ == 0)
                return -c.error;
            return RecordingDeviceIo::passOn;
        });
        std::string loopPath;
        const OperationStatus status = backUp(io, image, loopPath);
        ASSERT_FALSE(loopPath.empty());
        EXPECT_GT(failed, 0) << "a write-out was asked";
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, c.result) << ErrorCodes::resultName(status.result);
        EXPECT_LT(status.ioByteCount, writeBehindDeviceBytes);
        EXPECT_EQ(folderEntries(folder), c.earlier ? std::vector<std::string>{"disk.img"} : std::vector<std::string>{})
            << "no temporary stays";
        if (c.earlier)
        {
            EXPECT_EQ(readFile(image), earlier) << "the image is as it was";
        }
        std::filesystem::remove_all(folder);
    }
}

} // namespace
