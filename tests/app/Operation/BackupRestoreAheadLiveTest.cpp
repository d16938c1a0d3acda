// Backups and restores read their next requests while they write the last,
// through the real worker on loop devices the tests attach. Needs root;
// skips itself with the reason otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::RecordingDeviceIo;

constexpr uint64_t deviceBytes = 8u << 20;
// A descriptor the seam did not open: the image's.
const std::string imagePath = "?";

// Waits until `reached` holds, for a generous while; whether it came.
template <class Condition>
bool waitFor(Condition reached)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reached())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class BackupRestoreAheadLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason({"losetup"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // A loop device over patterned bytes, with `sectorSize` sectors.
    std::unique_ptr<TestSupport::LoopDevice> attach(uint32_t sectorSize, uint8_t salt)
    {
        writeFile(backing(), patternBytes(deviceBytes, salt));
        return std::make_unique<TestSupport::LoopDevice>(
            backing(), sectorSize == 4096 ? "--sector-size 4096 --direct-io=on" : "--direct-io=on");
    }

    template <class Leaf>
    Leaf* queue(LoopWorker& worker, KIVDevice* device, const std::string& image)
    {
        auto* operation = worker.add<Leaf>(device);
        operation->fileName = image;
        return operation;
    }

    // A backup of the device into the image, or a restore of it, through
    // the seam; the operation's last snapshot.
    void copyThrough(RecordingDeviceIo& io, LoopWorker& worker, KIVDevice* device, bool backup,
                     const std::string& image, OperationStatus& status)
    {
        Operation* operation = backup ? static_cast<Operation*>(queue<OperationBackup>(worker, device, image))
                                      : queue<OperationRestore>(worker, device, image);
        {
            Platform::ScopedDeviceIo scoped(io);
            ASSERT_TRUE(worker.run());
        }
        status = operation->getStatus();
    }

    std::string backing() const { return FDir.file("device.img"); }

    TestSupport::TempDir FDir;
};

// The seam holds the write of each early request until the read of the one
// after it has begun: only a copy that reads ahead gets past it without
// waiting the limit out. The copies are exact all the same.
TEST_F(BackupRestoreAheadLive, TheNextRequestIsReadWhileTheLastIsWritten)
{
    for (const uint32_t sector : {512u, 4096u})
        for (const bool backup : {true, false})
        {
            SCOPED_TRACE(std::to_string(sector) + (backup ? " backup" : " restore"));
            auto loop = attach(sector, 4);
            ASSERT_TRUE(loop->available()) << loop->reason();
            LoopWorker worker;
            KIVDevice* device = worker.device(loop->path(), Devices::dcPhysical);
            ASSERT_NE(device, nullptr);
            ASSERT_EQ(device->getBlockSize(), sector);

            const std::string image = FDir.file("copy.img");
            const std::string restored = patternBytes(deviceBytes, 7);
            if (!backup)
                writeFile(image, restored);
            const int64_t request = 1024 * int64_t{sector};
            const int64_t requests = static_cast<int64_t>(deviceBytes) / request;
            const int64_t checked = std::min<int64_t>(requests - 1, 2);
            // Where the device is written, the image is read, and the
            // other way round.
            const std::string written = backup ? imagePath : loop->path();
            const std::string read = backup ? loop->path() : imagePath;

            RecordingDeviceIo io(RecordingDeviceIo::beKernel);
            io.ownNode(loop->path());
            std::mutex seen;
            std::vector<bool> readWhileWriting(static_cast<size_t>(checked), false);
            // The requests whose read has begun, the first counted as 1.
            std::atomic<int64_t> readsBegun{0};
            io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
                if (call.event == RecordingDeviceIo::evRead && call.path == read && call.offset % request == 0)
                    readsBegun = std::max(readsBegun.load(), call.offset / request + 1);
                if (call.event != RecordingDeviceIo::evWrite || call.path != written || call.offset % request != 0)
                    return RecordingDeviceIo::passOn;
                const int64_t k = call.offset / request;
                if (k >= checked)
                    return RecordingDeviceIo::passOn;
                const bool ahead = waitFor([&] { return readsBegun.load() >= k + 2; });
                std::lock_guard<std::mutex> lock(seen);
                readWhileWriting[static_cast<size_t>(k)] = ahead;
                return RecordingDeviceIo::passOn;
            };
            OperationStatus status;
            ASSERT_NO_FATAL_FAILURE(copyThrough(io, worker, device, backup, image, status));
            EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
            EXPECT_EQ(status.ioByteCount, deviceBytes);
            {
                std::lock_guard<std::mutex> lock(seen);
                for (size_t k = 0; k < readWhileWriting.size(); ++k)
                    EXPECT_TRUE(readWhileWriting[k]) << "request " << k + 1 << " read while request " << k
                                                     << " was written";
            }
            if (backup)
                EXPECT_TRUE(readFile(image) == patternBytes(deviceBytes, 4)) << "the image equals the device";
            else
                EXPECT_TRUE(readFile(backing()) == restored) << "the device equals the image";
            std::filesystem::remove(image);
        }
}

// A request that fails on either side ends the copy there: a backup keeps
// no image and no temporary, a restore names its image; nothing is written
// past the failure.
TEST_F(BackupRestoreAheadLive, AFailedRequestEndsTheCopyAndKeepsNothingHalfDone)
{
    enum ESide
    {
        sDeviceRead,
        sImageWrite,
        sImageRead,
    };
    const struct
    {
        ESide side;
        int error;
        ErrorCodes::EResult result;
    } cases[] = {{sDeviceRead, EIO, ErrorCodes::resIOError},
                 {sImageWrite, ENOSPC, ErrorCodes::resOutOfSpace},
                 {sImageRead, EIO, ErrorCodes::resIOError}};
    constexpr int64_t failing = 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        const bool backup = c.side != sImageRead;
        auto loop = attach(512, 5);
        ASSERT_TRUE(loop->available()) << loop->reason();
        LoopWorker worker;
        KIVDevice* device = worker.device(loop->path(), Devices::dcPhysical);
        ASSERT_NE(device, nullptr);
        const int64_t request = 1024 * 512;

        const std::string folder = FDir.file("images");
        std::filesystem::create_directories(folder);
        const std::string image = folder + "/disk.img";
        const std::string earlier = patternBytes(deviceBytes, backup ? 9 : 6);
        writeFile(image, earlier);

        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        io.ownNode(loop->path());
        const bool write = c.side == sImageWrite;
        const std::string path = c.side == sDeviceRead ? loop->path() : imagePath;
        io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            const bool transfer = call.event == (write ? RecordingDeviceIo::evWrite : RecordingDeviceIo::evRead);
            if (transfer && call.path == path && call.offset == failing * request)
            {
                errno = c.error;
                return -1;
            }
            return RecordingDeviceIo::passOn;
        };
        OperationStatus status;
        ASSERT_NO_FATAL_FAILURE(copyThrough(io, worker, device, backup, image, status));
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, c.result) << ErrorCodes::resultName(status.result);
        EXPECT_LE(status.ioByteCount, uint64_t(failing * request)) << "nothing past the failure counts as copied";
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"disk.img"}) << "no temporary stays";
        EXPECT_TRUE(readFile(image) == earlier) << "the image is as it was";
        if (c.side == sImageRead)
        {
            EXPECT_EQ(status.file, image);
            EXPECT_EQ(status.fileProblem, fpReadError);
            const std::string after = readFile(backing());
            const std::string before = patternBytes(deviceBytes, 5);
            EXPECT_TRUE(after.substr(0, failing * request) == earlier.substr(0, failing * request));
            EXPECT_TRUE(after.substr(failing * request) == before.substr(failing * request))
                << "nothing written from the failed request on";
        }
        std::filesystem::remove_all(folder);
    }
}

// Cancel during a backup whose reads are slow: reading stops with the copy,
// as for any run counted in requests (at most the one whose start raced
// with Cancel comes after it), and no read follows the run's end.
TEST_F(BackupRestoreAheadLive, CancelStopsTheReadingWithTheCopy)
{
    auto loop = attach(512, 3);
    ASSERT_TRUE(loop->available()) << loop->reason();
    LoopWorker worker;
    KIVDevice* device = worker.device(loop->path(), Devices::dcPhysical);
    ASSERT_NE(device, nullptr);
    const std::string image = FDir.file("copy.img");
    const std::string earlier = "last week's image";
    writeFile(image, earlier);

    RecordingDeviceIo io(RecordingDeviceIo::beKernel);
    io.ownNode(loop->path());
    std::atomic<bool> cancelled{false};
    std::atomic<int> readsAfterCancel{0};
    io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
        if (call.event == RecordingDeviceIo::evRead && call.path == loop->path())
        {
            if (cancelled.load())
                ++readsAfterCancel;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return RecordingDeviceIo::passOn;
    };
    auto* backup = queue<OperationBackup>(worker, device, image);
    ProgressHook hook;
    hook.FHook = [&](Operation& operation) {
        if (operation.getStatus().ioByteCount > 0 && !cancelled.exchange(true))
            worker.manager().cancel();
    };
    worker.manager().addListener(&hook);
    {
        Platform::ScopedDeviceIo scoped(io);
        ASSERT_TRUE(worker.run());
        const int readsAtTheEnd = io.count(RecordingDeviceIo::evRead, loop->path());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(io.count(RecordingDeviceIo::evRead, loop->path()), readsAtTheEnd) << "a read after the run";
    }
    worker.manager().removeListener(&hook);
    ASSERT_TRUE(cancelled.load());
    const OperationStatus status = backup->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resCancelled) << ErrorCodes::resultName(status.result);
    EXPECT_LE(readsAfterCancel.load(), 1) << "reads begun after Cancel";
    EXPECT_EQ(folderEntries(FDir.path()), (std::vector<std::string>{"copy.img", "device.img"}));
    EXPECT_EQ(readFile(image), earlier);
}

} // namespace
