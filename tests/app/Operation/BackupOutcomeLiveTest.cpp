// A backup's row says what its run left on disk: a medium changed near the
// end fails it with no image only while the image has not taken its name,
// and once it has, the backup is done whatever comes after. And Cancel
// stops a backup's reading even while the worker is held and the reading
// has room to run ahead. Real loop devices, the real worker. Needs root;
// skips itself otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/MediumChanger.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::MediumChanger;
using TestSupport::RecordingDeviceIo;

constexpr uint64_t MiB = 1u << 20;

class BackupOutcomeLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
            GTEST_SKIP() << reason;
    }

    TestSupport::TempDir FDir;
};

// A read-only loop device given another file of its size at points from
// 95 % of the backup to its end, each at a device call the test chooses.
// Whatever the outcome, the row matches the folder: Completed with the first
// file's bytes, or Failed for the change with no image. A change before the
// last check fails it; one after the image took its name leaves it done.
TEST_F(BackupOutcomeLive, TheRowSaysWhatTheFolderHolds)
{
    // 64 requests of 512 KiB: a point every 1.6 %.
    constexpr uint64_t deviceBytes = 32 * MiB;
    enum EExpected
    {
        exFailed,
        exCompleted,
        exEither, // the change and the last check race: both are honest
    };
    enum EPoint
    {
        poRead,       // after the read that reaches the byte
        poImageWrite, // after the image's last write
        poNamed,      // at the first call on the device once the image has its name
    };
    const struct
    {
        const char* name;
        EPoint point;
        uint64_t at;
        EExpected expected;
    } cases[] = {
        {"after the read reaching 95 %", poRead, deviceBytes * 95 / 100, exFailed},
        {"after the read reaching 97 %", poRead, deviceBytes * 97 / 100, exFailed},
        {"after the read reaching 99 %", poRead, deviceBytes * 99 / 100, exFailed},
        {"after the last read", poRead, deviceBytes, exFailed},
        {"after the image's last write", poImageWrite, deviceBytes, exEither},
        {"once the image has its name", poNamed, 0, exCompleted},
    };
    const std::string chosen = FDir.file("chosen.img");
    const std::string other = FDir.file("other.img");
    writeFile(chosen, patternBytes(deviceBytes, 3));
    writeFile(other, patternBytes(deviceBytes, 5));
    const std::string chosenBytes = readFile(chosen);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string images = FDir.file("images");
        std::filesystem::remove_all(images);
        std::filesystem::create_directories(images);
        const std::string image = images + "/backup.img";

        TestSupport::LoopDevice loop(chosen, "--read-only");
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        auto* backup = worker.add<OperationBackup>(disk);
        backup->fileName = image;

        MediumChanger::Due due;
        switch (c.point)
        {
        case poRead: due = MediumChanger::afterByte(loop.path(), c.at); break;
        case poImageWrite:
            // The image's descriptor is not one the seam opened.
            due = MediumChanger::afterByte("?", c.at);
            break;
        case poNamed:
            due = [&](const RecordingDeviceIo::Event& call) {
                return call.path == loop.path() && std::filesystem::exists(image);
            };
            break;
        }
        MediumChanger io(due, [&] {
            std::string why;
            const bool changed = loop.changeFileTo(other, why);
            EXPECT_TRUE(changed) << why;
            return changed;
        });
        io.ownNode(loop.path());
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        ASSERT_TRUE(io.changed()) << "the change was never due";
        const OperationStatus status = backup->getStatus();
        const std::vector<std::string> left = folderEntries(images);
        if (status.state == osCompleted)
        {
            EXPECT_NE(c.expected, exFailed) << "completed over a changed medium";
            EXPECT_EQ(status.result, ErrorCodes::resOK);
            EXPECT_EQ(status.changedNode, "");
            EXPECT_EQ(left, std::vector<std::string>{"backup.img"});
            EXPECT_TRUE(readFile(image) == chosenBytes) << "the image holds the first file's bytes";
        }
        else
        {
            EXPECT_NE(c.expected, exCompleted) << "failed once the image had its name";
            EXPECT_EQ(status.state, osFailed);
            EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
            EXPECT_EQ(status.changedNode, loop.path());
            EXPECT_EQ(left, std::vector<std::string>{}) << "failed over an image, or a temporary left";
        }
    }
}

// The worker held in the write of the first request while the reading, with
// room in its ring for several more, is held in the read of the second;
// Cancel comes with both held, then the reading is let go. No read begins
// after Cancel: the reading stops on it, not on the worker's stop.
TEST_F(BackupOutcomeLive, CancelStopsTheReadingWhileTheWorkerIsHeld)
{
    constexpr uint64_t deviceBytes = 8 * MiB;
    constexpr int64_t request = 512 * 1024;
    const std::string backing = FDir.file("device.img");
    writeFile(backing, patternBytes(deviceBytes, 4));
    TestSupport::LoopDevice loop(backing);
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    ASSERT_EQ(disk->getBlockSize(), 512u);
    const std::string images = FDir.file("images");
    std::filesystem::create_directories(images);
    auto* backup = worker.add<OperationBackup>(disk);
    backup->fileName = images + "/copy.img";

    std::mutex lock;
    std::condition_variable changed;
    bool readerHeld = false;
    bool readerFree = false;
    std::atomic<bool> cancelled{false};
    std::atomic<int> readsBegun{0};
    std::atomic<int> readsAfterCancel{0};
    RecordingDeviceIo io(RecordingDeviceIo::beKernel);
    io.ownNode(loop.path());
    io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
        if (call.event == RecordingDeviceIo::evRead && call.path == loop.path())
        {
            ++readsBegun;
            if (cancelled.load())
                ++readsAfterCancel;
            if (call.offset == request)
            {
                std::unique_lock<std::mutex> held(lock);
                readerHeld = true;
                changed.notify_all();
                changed.wait(held, [&] { return readerFree; });
            }
        }
        else if (call.event == RecordingDeviceIo::evWrite && call.path == "?" && call.offset == 0)
        {
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return readerHeld; });
                // Cancel as the window's button gives it, from the worker's
                // own side of the seam: the main thread only ticks.
                cancelled = true;
                worker.manager().cancel();
                readerFree = true;
            }
            changed.notify_all();
            // Until the reading has ended, or has filled its ring.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (TestSupport::threadsNamed("ReadAhead") > 0 && readsBegun.load() < 8 &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return RecordingDeviceIo::passOn;
    };
    {
        const Platform::ScopedDeviceIo seam(io);
        ASSERT_TRUE(worker.run());
    }
    ASSERT_TRUE(cancelled.load());
    EXPECT_LE(readsAfterCancel.load(), 1) << "reads begun after Cancel, of " << readsBegun.load();
    const OperationStatus status = backup->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resCancelled) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(folderEntries(images), std::vector<std::string>{});
}

} // namespace
