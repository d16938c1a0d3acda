// Backups and restores through the worker and manager on loop devices the
// tests attach. Needs root; skips itself with the reason otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "core/RegularFile.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DiskImages.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/ScopedTmpfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::shellQuoted;

bool sameBytes(const std::string& a, const std::string& b)
{
    return TestSupport::runQuietly("cmp " + shellQuoted(a) + " " + shellQuoted(b)) == 0;
}

// The exclusive claims of a node for writing (the handle a run writes
// through) that were asked for, granted or not.
size_t writeClaimsOf(const TestSupport::RecordingDeviceIo& io, const std::string& node)
{
    const std::vector<int> opens = io.attemptsOf(node);
    return static_cast<size_t>(std::count_if(opens.begin(), opens.end(), [](int flags) {
        return (flags & O_ACCMODE) == O_RDWR && (flags & O_EXCL) != 0;
    }));
}

mode_t typeOf(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// The targets of this process's descriptors that lie under the folder.
std::vector<std::string> descriptorsInto(const std::string& folder)
{
    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder + "/", 0) == 0)
            held.push_back(target);
    }
    return held;
}

// A file system mounted on a folder, or a file bound over a file, for the
// scope.
struct MountedFolder
{
    MountedFolder(const std::string& node, const std::string& folder, const std::string& options = "")
        : FFolder(folder), FMounted(TestSupport::runQuietly("mount " + options + " " + shellQuoted(node) + " " +
                                                            shellQuoted(folder)) == 0)
    {
    }
    ~MountedFolder()
    {
        // Still busy (a run that failed to let go of a file on it): detached
        // now, and gone once let go, so that no test leaves it behind.
        if (FMounted && TestSupport::runQuietly("umount " + shellQuoted(FFolder)) != 0)
            TestSupport::runQuietly("umount -l " + shellQuoted(FFolder));
    }
    std::string FFolder;
    bool FMounted;
};

class BackupRestoreLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason(
            {"losetup", "sfdisk", "mkfs.ext4", "mount", "umount", "findmnt", "blkid", "cmp"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    template <class Leaf>
    static Leaf* queue(LoopWorker& worker, KIVDevice* device, const std::string& image)
    {
        auto* operation = worker.add<Leaf>(device);
        operation->fileName = image;
        return operation;
    }

    template <class Leaf>
    static OperationStatus runOne(KIVDevice* device, LoopWorker& worker, const std::string& image)
    {
        Leaf* operation = queue<Leaf>(worker, device, image);
        EXPECT_TRUE(worker.run());
        return operation->getStatus();
    }

    TestSupport::TempDir FDir;
};

TEST_F(BackupRestoreLive, RoundTripOn512And4096ByteSectorsSharesOneHandle)
{
    for (const uint32_t sector : {512u, 4096u})
    {
        SCOPED_TRACE(sector);
        const std::string backing = FDir.file("device.img");
        writeFile(backing, patternBytes(2500 * sector, 3));
        TestSupport::LoopDevice loop(backing, sector == 4096 ? "--sector-size 4096 --direct-io=on" : "");
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getBlockSize(), sector);
        ASSERT_EQ(device->getBlockCount(), 2500u);

        // One run: a backup, then a restore of another image.
        const std::string copy = FDir.file("copy.img");
        const std::string other = FDir.file("other.img");
        writeFile(copy, "last week's image, replaced by the backup");
        writeFile(other, patternBytes(2500 * sector, 8));
        auto* backup = queue<OperationBackup>(worker, device, copy);
        auto* restore = queue<OperationRestore>(worker, device, other);
        TestSupport::RecordingDeviceIo counter(TestSupport::RecordingDeviceIo::beKernel);
        {
            Platform::ScopedDeviceIo seam(counter);
            ASSERT_TRUE(worker.run());
        }
        EXPECT_EQ(backup->getStatus().state, osCompleted) << ErrorCodes::resultName(backup->getStatus().result);
        EXPECT_EQ(restore->getStatus().state, osCompleted) << ErrorCodes::resultName(restore->getStatus().result);
        EXPECT_EQ(writeClaimsOf(counter, loop.path()), 1u) << "the backup and the restore share the read-write handle";
        EXPECT_EQ(std::filesystem::file_size(copy), 2500u * sector);
        EXPECT_TRUE(readFile(copy) == patternBytes(2500 * sector, 3)) << "the backup equals the device as it was";
        EXPECT_TRUE(sameBytes(backing, other)) << "the device equals the restored image";
        EXPECT_EQ(folderEntries(FDir.path()), (std::vector<std::string>{"copy.img", "device.img", "other.img"}));
    }
}

TEST_F(BackupRestoreLive, RestoreOntoAVolumeLeavesTheRestOfTheDisk)
{
    PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    const std::string before = readFile(disk.image());
    const std::string image = FDir.file("volume.img");
    writeFile(image, patternBytes(PartitionedLoop::secondSize, 11));
    LoopWorker worker;
    KIVDevice* volume = worker.device(disk.partition(2), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    const OperationStatus status = runOne<OperationRestore>(volume, worker, image);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    const std::string after = readFile(disk.image());
    const uint64_t begin = PartitionedLoop::secondStart;
    const uint64_t end = begin + PartitionedLoop::secondSize;
    EXPECT_TRUE(outside(after, begin, end) == outside(before, begin, end));
    EXPECT_TRUE(after.substr(begin, PartitionedLoop::secondSize) == readFile(image));
}

TEST_F(BackupRestoreLive, ImageOfAnotherSizeLeavesAMountedVolumeMountedAndUnchanged)
{
    PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    const std::string image = FDir.file("volume.img");
    const struct
    {
        uint64_t bytes;
        ErrorCodes::EResult result;
    } cases[] = {{PartitionedLoop::firstSize - 512, ErrorCodes::resEndOfFile},
                 {PartitionedLoop::firstSize + 512, ErrorCodes::resOutOfSpace}};
    for (const auto& c : cases)
    {
        writeFile(image, patternBytes(c.bytes, 6));
        LoopWorker worker;
        KIVDevice* volume = worker.device(disk.partition(1), Devices::dcLogical);
        ASSERT_NE(volume, nullptr);
        const OperationStatus status = runOne<OperationRestore>(volume, worker, image);
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, c.result);
        EXPECT_TRUE(mount.stillMounted());
        EXPECT_TRUE(mount.stillExt4());
        EXPECT_FALSE(worker.manager().devicesChanged()) << "nothing was unmounted or written";
    }
}

TEST_F(BackupRestoreLive, AFailedBackupLeavesTheRestoreAfterItPending)
{
    TestSupport::BlankLoopDevice loop(1u << 20);
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    StopAfterFailedCopy rule;
    worker.manager().addListener(&rule);
    KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(device, nullptr);
    const std::string image = FDir.file("gone/disk.img");
    auto* backup = queue<OperationBackup>(worker, device, image);
    auto* restore = queue<OperationRestore>(worker, device, image);
    ASSERT_TRUE(worker.run());
    EXPECT_EQ(backup->getStatus().state, osFailed);
    EXPECT_EQ(backup->getStatus().result, ErrorCodes::resDirectoryNotFound);
    EXPECT_EQ(restore->getStatus().state, osPending);
    worker.manager().removeListener(&rule);
}

// Every way a backup over last week's image can fail leaves that image as
// it was and no temporary beside it.
TEST_F(BackupRestoreLive, AFailedBackupKeepsTheEarlierImage)
{
    enum EFault
    {
        fReadError,
        fShrunkDevice,
        fFullFolder,
        fFolderFillsUp,
        fCancel,
        fFailedFlush,
        fFailedRename
    };
    const struct
    {
        EFault fault;
        ErrorCodes::EResult result;
    } cases[] = {{fReadError, ErrorCodes::resIOError},
                 {fShrunkDevice, ErrorCodes::resIncompleteIO},
                 {fFullFolder, ErrorCodes::resOutOfSpace},
                 {fFolderFillsUp, ErrorCodes::resOutOfSpace},
                 {fCancel, ErrorCodes::resCancelled},
                 {fFailedFlush, ErrorCodes::resOutOfSpace},
                 {fFailedRename, ErrorCodes::resSharingViolation}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        TestSupport::TempDir dir;
        const std::string backing = dir.file("device.img");
        writeFile(backing, patternBytes(16u << 20, 2));
        TestSupport::LoopDevice loop(backing, "--direct-io=on");
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(device, nullptr);

        // The tmpfs under the small file system outlives its loop device.
        std::unique_ptr<TestSupport::ScopedTmpfs> tmpfs;
        std::unique_ptr<TestSupport::ScopedTmpfs> below;
        std::string folder = dir.path() + "/images";
        std::filesystem::create_directories(folder);
        if (c.fault == fFullFolder)
        {
            tmpfs = std::make_unique<TestSupport::ScopedTmpfs>(4u << 20);
            ASSERT_TRUE(tmpfs->mounted());
            folder = tmpfs->path();
        }
        // ext2 sets no room aside (no extents): the folder fills up while
        // the image is written.
        std::unique_ptr<TestSupport::LoopDevice> small;
        std::unique_ptr<MountedFolder> mounted;
        // An ext2 file system in the file `fileSystem` of `bytes`, mounted
        // over the image's folder.
        const auto mountExt2 = [&](const std::string& fileSystem, uint64_t bytes) {
            TestSupport::makeImage(fileSystem, bytes);
            ASSERT_EQ(TestSupport::runQuietly("mkfs.ext2 -q -F " + shellQuoted(fileSystem)), 0);
            small = std::make_unique<TestSupport::LoopDevice>(fileSystem);
            ASSERT_TRUE(small->available()) << small->reason();
            mounted = std::make_unique<MountedFolder>(small->path(), folder);
            ASSERT_TRUE(mounted->FMounted);
        };
        if (c.fault == fFolderFillsUp)
        {
            ASSERT_NO_FATAL_FAILURE(mountExt2(dir.file("small.img"), 8u << 20));
        }
        // ext2 on a loop device over a tmpfs that is full once the earlier
        // image is on it: the new image's blocks are taken in memory, and
        // only the flush finds that the disk below cannot hold them.
        if (c.fault == fFailedFlush)
        {
            below = std::make_unique<TestSupport::ScopedTmpfs>(16u << 20);
            ASSERT_TRUE(below->mounted());
            ASSERT_NO_FATAL_FAILURE(mountExt2(below->path() + "/small.img", 48u << 20));
        }
        const std::string image = folder + "/disk.img";
        const std::string earlier = patternBytes(2u << 20, 9);
        writeFile(image, earlier);
        if (c.fault == fFailedFlush)
        {
            ::sync();
            TestSupport::runQuietly("dd if=/dev/zero of=" + shellQuoted(below->path() + "/filler") + " bs=64k");
        }
        // A file bound over the image cannot be renamed over (EBUSY).
        std::unique_ptr<MountedFolder> bound;
        if (c.fault == fFailedRename)
        {
            bound = std::make_unique<MountedFolder>(image, image, "--bind");
            ASSERT_TRUE(bound->FMounted);
        }
        if (c.fault == fReadError)
        {
            ASSERT_EQ(::truncate(backing.c_str(), 1u << 20), 0);
            int status = 0;
            TestSupport::runForOutput("dd if=" + shellQuoted(loop.path()) +
                                          " of=/dev/null bs=4096 skip=2048 count=1 iflag=direct",
                                      status);
            if (status == 0)
                GTEST_SKIP() << "this kernel reads zeros past the end of a loop device's backing file";
        }
        if (c.fault == fShrunkDevice)
        {
            ASSERT_EQ(::truncate(backing.c_str(), (8u << 20) + 4096), 0);
            ASSERT_EQ(TestSupport::runQuietly("losetup -c " + shellQuoted(loop.path())), 0);
        }
        ProgressHook hook;
        if (c.fault == fCancel)
            hook.FHook = [&worker](Operation&) { worker.manager().cancel(); };
        worker.manager().addListener(&hook);
        const OperationStatus status = runOne<OperationBackup>(device, worker, image);
        worker.manager().removeListener(&hook);
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, c.result) << ErrorCodes::resultName(status.result);
        EXPECT_TRUE(readFile(image) == earlier);
        std::vector<std::string> entries = folderEntries(folder);
        std::erase(entries, "lost+found");
        EXPECT_EQ(entries, std::vector<std::string>{"disk.img"});
        EXPECT_TRUE(descriptorsInto(folder).empty());
    }
}

// The finish is announced while the replaced image is still open, so that
// freeing its blocks is no part of the run; once the run is over nothing
// holds it, and its room is back on its file system.
TEST_F(BackupRestoreLive, TheReplacedImageIsLetGoOnceTheRunIsOver)
{
    TestSupport::TempDir dir;
    const std::string backing = dir.file("device.img");
    const std::string device = patternBytes(4u << 20, 2);
    writeFile(backing, device);
    TestSupport::LoopDevice loop(backing, "--direct-io=on");
    ASSERT_TRUE(loop.available()) << loop.reason();
    TestSupport::ScopedTmpfs tmpfs(12u << 20);
    ASSERT_TRUE(tmpfs.mounted());
    const std::string image = tmpfs.path() + "/disk.img";
    writeFile(image, patternBytes(4u << 20, 9));

    LoopWorker worker;
    KIVDevice* wrapper = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(wrapper, nullptr);
    std::vector<std::string> heldAtFinish;
    struct FinishWatch : StopAfterFailedCopy
    {
        bool onOperationFinished(Operation& operation) override
        {
            FWatch();
            return StopAfterFailedCopy::onOperationFinished(operation);
        }
        std::function<void()> FWatch;
    } watch;
    watch.FWatch = [&] { heldAtFinish = descriptorsInto(tmpfs.path()); };
    worker.manager().addListener(&watch);
    const OperationStatus status = runOne<OperationBackup>(wrapper, worker, image);
    worker.manager().removeListener(&watch);
    EXPECT_EQ(status.state, osCompleted);
    EXPECT_EQ(status.result, ErrorCodes::resOK) << ErrorCodes::resultName(status.result);
    EXPECT_TRUE(readFile(image) == device);
    EXPECT_EQ(heldAtFinish, std::vector<std::string>{image + " (deleted)"});

    EXPECT_TRUE(descriptorsInto(tmpfs.path()).empty());
    struct statvfs room{};
    ASSERT_EQ(::statvfs(tmpfs.path().c_str(), &room), 0);
    EXPECT_LT((room.f_blocks - room.f_bfree) * room.f_frsize, uint64_t{5u << 20}) << "one image of 4 MiB";
}

// A FIFO would hold the worker in its open for good (Cancel cannot free it),
// an endless device would never end a restore, and the backup's rename would
// put its image in the place of either: each is refused at once, before the
// device is opened, and stays as it was.
TEST_F(BackupRestoreLive, AnImagePathThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string backing = FDir.file("device.img");
    writeFile(backing, patternBytes(2500 * 512, 7));
    const std::string before = readFile(backing);
    TestSupport::LoopDevice loop(backing);
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(device, nullptr);

    enum EEntry
    {
        eFifo,
        eZero,
        eFolder
    };
    const struct
    {
        bool backup;
        EEntry entry;
        mode_t type;
    } cases[] = {{true, eFifo, S_IFIFO},  {false, eFifo, S_IFIFO},  {true, eZero, S_IFCHR},
                 {false, eZero, S_IFCHR}, {true, eFolder, S_IFDIR}, {false, eFolder, S_IFDIR}};
    for (const auto& c : cases)
    {
        // Each in a folder of its own: an entry one case replaced would
        // spare the next.
        TestSupport::TempDir dir;
        const std::string path = dir.file("disk.img");
        std::unique_ptr<TestSupport::GuardedFifo> fifo;
        if (c.entry == eFifo)
        {
            fifo = std::make_unique<TestSupport::GuardedFifo>(path);
            ASSERT_TRUE(fifo->made());
        }
        // Made like /dev/zero in the test's folder: had the backup's refusal
        // failed, its image would have replaced the real one.
        if (c.entry == eZero)
        {
            ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)), 0);
        }
        if (c.entry == eFolder)
        {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        SCOPED_TRACE(std::string(c.backup ? "backup to a " : "restore from a ") +
                     Files::fileKindName(Files::fileKindOf(c.type)));

        TestSupport::RecordingDeviceIo counter(TestSupport::RecordingDeviceIo::beKernel);
        Platform::ScopedDeviceIo seam(counter);
        TestSupport::ScopedLogCapture log;
        const OperationStatus status = c.backup ? runOne<OperationBackup>(device, worker, path)
                                                : runOne<OperationRestore>(device, worker, path);
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resInvalidParameter) << ErrorCodes::resultName(status.result);
        EXPECT_TRUE(counter.attemptsOf(loop.path()).empty()) << "the device was opened";
        EXPECT_TRUE(log.contains(path + " is a ")) << "the log names the path and what it is";
        if (fifo)
        {
            EXPECT_FALSE(fifo->freedAStuckReader()) << "an open of the FIFO waited for a writer";
        }
        EXPECT_EQ(typeOf(path), c.type) << "the entry stays as it was";
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"disk.img"});
    }
    EXPECT_TRUE(readFile(backing) == before) << "the device's bytes changed";
}

// The folder of the image is renamed while the backup runs: the full-size
// temporary goes with it and must be removed there, the earlier image in it
// stays as it was, and the result names a missing folder, not a device.
TEST_F(BackupRestoreLive, AFolderRenamedDuringTheBackupKeepsNoTemporary)
{
    const std::string backing = FDir.file("device.img");
    writeFile(backing, patternBytes(2500 * 512, 5));
    TestSupport::LoopDevice loop(backing);
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(device, nullptr);
    const std::string folder = FDir.file("images");
    const std::string moved = FDir.file("images.moved");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string earlier = patternBytes(4096, 1);
    writeFile(folder + "/disk.img", earlier);

    // Renamed when the device is first read at or past the second request:
    // in the middle of the backup, on the worker's own thread.
    std::atomic<int> renamed{-1};
    TestSupport::RecordingDeviceIo rename(TestSupport::RecordingDeviceIo::beKernel);
    rename.FScript = [&](const TestSupport::RecordingDeviceIo::Event& call) {
        if (call.event == TestSupport::RecordingDeviceIo::evRead && call.offset >= 1024 * 512 && renamed < 0)
            renamed = ::rename(folder.c_str(), moved.c_str()) == 0 ? 0 : errno;
        return TestSupport::RecordingDeviceIo::passOn;
    };
    Platform::ScopedDeviceIo seam(rename);
    TestSupport::ScopedLogCapture log;
    const OperationStatus status = runOne<OperationBackup>(device, worker, folder + "/disk.img");
    ASSERT_EQ(renamed.load(), 0) << "the folder was renamed mid-run";
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resDirectoryNotFound) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(folderEntries(moved), std::vector<std::string>{"disk.img"}) << "no temporary in the moved folder";
    EXPECT_TRUE(readFile(moved + "/disk.img") == earlier);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing was made at the old place";
    EXPECT_TRUE(log.contains("the folder " + folder + " of " + folder + "/disk.img was moved or removed"));
}

TEST_F(BackupRestoreLive, ABackupIntoTheDeviceItCopiesIsRefused)
{
    PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    const std::string image = FDir.file("mnt/disk.img");
    LoopWorker worker;
    for (const auto& [node, deviceClass] : {std::pair{disk.partition(1), Devices::dcLogical},
                                            std::pair{disk.disk(), Devices::dcPhysical}})
    {
        KIVDevice* device = worker.device(node, deviceClass);
        ASSERT_NE(device, nullptr) << node;
        const OperationStatus status = runOne<OperationBackup>(device, worker, image);
        EXPECT_EQ(status.state, osFailed) << node;
        EXPECT_EQ(status.result, ErrorCodes::resInvalidParameter) << node;
        EXPECT_EQ(folderEntries(FDir.file("mnt")), std::vector<std::string>{"lost+found"});
        EXPECT_TRUE(mount.stillMounted());
    }
}

} // namespace
