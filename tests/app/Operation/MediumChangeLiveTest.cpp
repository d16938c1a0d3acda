// A medium changed under the descriptor the worker holds, during a run or
// between queueing and Start: a read-only loop device given another file of
// the same size (LOOP_CHANGE_FD, which gives the disk a new sequence), a loop
// device remapped to another region of its file (LOOP_SET_STATUS64, which
// keeps it), and a disk attached under the name of one written between the
// run's end and the re-read of its partition table. Real loop devices
// changed through the kernel, the real worker. Needs root; skips itself
// otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "devices/Linux/DiskSequence.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

// Its own: the live tests of the medium name their sizes and runs alike.
namespace MediumChangeTests
{

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::RecordingDeviceIo;

constexpr uint64_t MiB = 1u << 20;

// The worker's device calls on the kernel, and a change of the medium made
// by the test at a chosen transfer on the node, on the thread making it:
// before it moves anything (the seam holds it until the change is made), or
// after it moved its bytes and before it returns. Which requests met which
// medium is then known, however the threads of the run are scheduled.
class ChangeAtTransfer : public RecordingDeviceIo
{
public:
    enum EWhen
    {
        cwBefore,
        cwAfter,
    };

    // `change` runs once, for the first transfer on `node` that holds the
    // byte `at` of the device.
    ChangeAtTransfer(const std::string& node, uint64_t at, EWhen when, std::function<bool()> change)
        : RecordingDeviceIo(beKernel), FChange(std::move(change))
    {
        FScript = [this, node, at, when](const Event& call) -> int64_t {
            const bool named = (call.event == evRead || call.event == evWrite) && call.path == node &&
                               static_cast<uint64_t>(call.offset) <= at &&
                               at < static_cast<uint64_t>(call.offset) + call.size;
            if (named && !FClaimed.exchange(true))
            {
                if (when == cwBefore)
                    changeMedium();
                else
                    FChangeAfterOn = std::this_thread::get_id();
            }
            return passOn;
        };
    }

    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override
    {
        return changeIfAfter(RecordingDeviceIo::pread(fd, buffer, size, offset));
    }
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override
    {
        return changeIfAfter(RecordingDeviceIo::pwrite(fd, buffer, size, offset));
    }

    bool changed() const { return FChanged; }
    // Bytes moved on the node, all transfers together.
    uint64_t bytesMoved(const std::string& node) const
    {
        uint64_t bytes = 0;
        for (const Event& call : FEvents)
            if ((call.event == evRead || call.event == evWrite) && call.path == node)
                bytes += call.size;
        return bytes;
    }

private:
    void changeMedium()
    {
        FChanged = true;
        if (!FChange())
            ADD_FAILURE() << "the test could not change the medium";
    }
    // Only the thread of the named transfer, once it has moved its bytes.
    int64_t changeIfAfter(int64_t moved)
    {
        if (FChangeAfterOn.load() == std::this_thread::get_id())
        {
            FChangeAfterOn = std::thread::id();
            changeMedium();
        }
        return moved;
    }

    std::function<bool()> FChange;
    std::atomic<bool> FClaimed{false};
    std::atomic<std::thread::id> FChangeAfterOn{};
    std::atomic<bool> FChanged{false};
};

// The read-only loop device reads `image` from now on, a file of its file's
// size; the device still detaches at the end of the case.
bool changeFile(TestSupport::LoopDevice& loop, const std::string& image)
{
    std::string why;
    const bool changed = loop.changeFileTo(image, why);
    if (!changed)
        ADD_FAILURE() << why;
    return changed;
}

// The loop device at `node` maps its file from `offset` on from now.
bool remap(const std::string& node, uint64_t offset)
{
    const int loop = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    loop_info64 info{};
    bool remapped = loop >= 0 && ::ioctl(loop, LOOP_GET_STATUS64, &info) == 0;
    info.lo_offset = offset;
    // The kernel refuses for a moment while pages of the device are cached
    // (a rescan's reads).
    for (int attempt = 0; remapped && attempt < 100; ++attempt)
    {
        if (::ioctl(loop, LOOP_SET_STATUS64, &info) == 0)
            break;
        remapped = errno == EAGAIN;
        ::usleep(20000);
    }
    uint64_t sequence = 0;
    remapped = remapped && ::ioctl(loop, LOOP_GET_STATUS64, &info) == 0 && info.lo_offset == offset &&
               Devices::Linux::readDiskSequence(loop, sequence) == 0;
    if (!remapped)
        ADD_FAILURE() << "LOOP_SET_STATUS64 on " << node << ": " << std::strerror(errno);
    if (loop >= 0)
        ::close(loop);
    return remapped;
}

class MediumChangeLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
            GTEST_SKIP() << reason;
    }

    // What is left in the folder of the images, temporaries included.
    std::vector<std::string> leftIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename());
        return names;
    }

    TestSupport::TempDir FDir;
};

// A backup and a diagnostic read of a read-only loop device given another
// file before the read of the request at a third of the run, and right after
// its last read: neither is finished, no image is kept, and the status names
// the change instead of crediting what was read to the device chosen.
TEST_F(MediumChangeLive, ARunWhoseFileIsChangedFailsAndKeepsNoImage)
{
    constexpr uint64_t deviceBytes = 4 * MiB;
    struct Case
    {
        const char* name;
        bool backup;
        uint64_t changeAt;
        ChangeAtTransfer::EWhen when;
    };
    const Case cases[] = {
        {"backup, before the read at a third", true, deviceBytes / 3, ChangeAtTransfer::cwBefore},
        {"backup, after the last read", true, deviceBytes - 1, ChangeAtTransfer::cwAfter},
        {"diagnostic read, before the read at a third", false, deviceBytes / 3, ChangeAtTransfer::cwBefore},
        {"diagnostic read, after the last read", false, deviceBytes - 1, ChangeAtTransfer::cwAfter},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string chosen = FDir.file("chosen.img");
        const std::string other = FDir.file("other.img");
        writeFile(chosen, patternBytes(deviceBytes, 3));
        writeFile(other, patternBytes(deviceBytes, 5));
        const std::string images = FDir.file(std::string("images ") + c.name);
        std::filesystem::create_directories(images);

        TestSupport::LoopDevice loop(chosen, "--read-only");
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        ASSERT_TRUE(Devices::Linux::diskSequenceOf(disk->getIdentifier())) << disk->getIdentifier();
        Operation* operation = nullptr;
        if (c.backup)
        {
            auto* backup = worker.add<OperationBackup>(disk);
            backup->fileName = images + "/backup.img";
            operation = backup;
        }
        else
        {
            auto* read = worker.add<OperationDiagnosticSequentialRead>(disk);
            read->blocksPerOperation = 128;
            operation = read;
        }

        ChangeAtTransfer io(loop.path(), c.changeAt, c.when, [&] { return changeFile(loop, other); });
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        ASSERT_TRUE(io.changed());
        const OperationStatus status = operation->getStatus();
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(status.changedNode, loop.path());
        EXPECT_EQ(status.replacedNode, "");
        if (c.when == ChangeAtTransfer::cwBefore)
        {
            EXPECT_LT(io.bytesMoved(loop.path()), deviceBytes) << "the run stopped";
        }
        EXPECT_EQ(leftIn(images), std::vector<std::string>{}) << "no image, whole or begun";
    }
}

// A zero wipe queued for the first half of a file, whose loop device is
// remapped to the second half before Start or during the run: the second
// half keeps every byte. Before Start nothing is written at all.
TEST_F(MediumChangeLive, AWipeOfARemappedLoopDeviceLeavesTheOtherRegionWhole)
{
    constexpr uint64_t regionBytes = 4 * MiB;
    struct Case
    {
        const char* name;
        bool beforeStart;
    };
    for (const Case c : {Case{"remapped before Start", true}, Case{"remapped during the run", false}})
    {
        SCOPED_TRACE(c.name);
        const std::string image = FDir.file("two regions.img");
        writeFile(image, patternBytes(2 * regionBytes, 7));
        const std::string before = readFile(image);

        TestSupport::LoopDevice loop(image, "--sizelimit " + std::to_string(regionBytes));
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        ASSERT_EQ(disk->getBlockCount() * disk->getBlockSize(), regionBytes);
        auto* wipe = worker.add<OperationWipe>(disk);
        if (c.beforeStart)
        {
            ASSERT_TRUE(remap(loop.path(), regionBytes));
        }

        // Remapped once the write at a third has landed in the first half.
        ChangeAtTransfer io(loop.path(), c.beforeStart ? UINT64_MAX : regionBytes / 3, ChangeAtTransfer::cwAfter,
                            [&] { return remap(loop.path(), regionBytes); });
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        const OperationStatus status = wipe->getStatus();
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
        const std::string after = readFile(image);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(after.compare(regionBytes, regionBytes, before, regionBytes, regionBytes) == 0)
            << "the other region was written";
        if (c.beforeStart)
        {
            EXPECT_EQ(status.replacedNode, loop.path());
            EXPECT_EQ(io.count(RecordingDeviceIo::evWrite), 0);
            EXPECT_EQ(after, before);
        }
        else
        {
            ASSERT_TRUE(io.changed());
            EXPECT_EQ(status.changedNode, loop.path());
            EXPECT_NE(after.compare(0, regionBytes, before, 0, regionBytes), 0) << "the wipe began";
        }
    }
}

// The listener answers a run's finish only after `swap` ran: another disk
// comes under the name of the one written before the worker re-reads its
// partition table.
class SwapAtFinish : public QuietListener
{
public:
    explicit SwapAtFinish(std::function<void()> swap) : FSwap(std::move(swap)) {}
    bool onOperationFinished(Operation&) override
    {
        if (FSwap)
            FSwap();
        return true;
    }

private:
    std::function<void()> FSwap;
};

// The re-read after a whole-disk write reaches the disk written, and never
// one attached under its name between the run's last operation and the
// re-read.
TEST_F(MediumChangeLive, ThePartitionTableIsReReadOnlyOnTheDiskWritten)
{
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "another disk attached under the name" : "the disk written still there");
        const std::string chosen = FDir.file("chosen.img");
        const std::string newcomer = FDir.file("newcomer.img");
        writeFile(chosen, patternBytes(MiB, 3));
        writeFile(newcomer, patternBytes(MiB, 5));
        const std::string newcomerBefore = readFile(newcomer);

        TestSupport::LoopDevice loop(chosen);
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        auto* wipe = worker.add<OperationWipe>(disk);
        std::string why;
        bool swappedIn = false;
        SwapAtFinish listener([&] {
            if (swapped)
                swappedIn = loop.swapTo(newcomer, why);
        });
        worker.manager().addListener(&listener);

        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        worker.manager().removeListener(&listener);
        ASSERT_EQ(swappedIn, swapped) << why;
        EXPECT_EQ(wipe->getStatus().state, osCompleted);
        int rereads = 0;
        for (const RecordingDeviceIo::Event& call : io.FEvents)
            rereads += call.event == RecordingDeviceIo::evIoctl && call.path == loop.path() &&
                       static_cast<unsigned>(call.flags) == static_cast<unsigned>(BLKRRPART);
        if (swapped)
        {
            EXPECT_EQ(rereads, 0) << "the newcomer's table was re-read";
        }
        else
        {
            EXPECT_GE(rereads, 1);
        }
        EXPECT_EQ(readFile(newcomer), newcomerBefore);
        EXPECT_TRUE(worker.manager().devicesChanged());
    }
}

} // namespace

} // namespace MediumChangeTests
