// Runs through the worker on loop devices the tests attach: opens recorded at
// the device seam, real mounts unmounted and claimed, refusals where a volume
// is busy, the user has no rights or the device is read-only, and partition
// tables re-read after a whole disk was written. Needs root; skips otherwise.

#include "tests/app/Operation/WorkerLiveFixture.h"
#include "tests/support/AsNobody.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <thread>
#include <unistd.h>

namespace
{

// The ioctls that only ask the kernel which disk a descriptor refers to and
// how large it is, as the worker does before its first transfer.
bool onlyAsks(const TestSupport::RecordingDeviceIo::Event& call)
{
    const auto request = static_cast<unsigned>(call.flags);
    return request == static_cast<unsigned>(BLKGETSIZE64) || request == static_cast<unsigned>(BLKSSZGET) ||
           request == static_cast<unsigned>(_IOR(0x12, 128, __u64)); // BLKGETDISKSEQ
}

// The index of the first ioctl on the node that does more than ask; -1 for none.
int firstChangingRequest(const TestSupport::RecordingDeviceIo& log, const std::string& node)
{
    for (size_t index = 0; index < log.FEvents.size(); ++index)
        if (log.FEvents[index].event == TestSupport::RecordingDeviceIo::evIoctl && log.FEvents[index].path == node &&
            !onlyAsks(log.FEvents[index]))
            return static_cast<int>(index);
    return -1;
}

using namespace Operations;
using namespace OperationTests;

// A read and then a write of one mounted volume in one run: one read-write,
// write-through open, unmounted wholly and claimed for both, closed after the
// write; the volume stays unmounted and the run says the devices changed.
TEST_F(WorkerLive, AReadThenAWriteOfOneVolumeShareOneClaimedOpen)
{
    std::string image;
    const std::string node = ext4Volume("kivvol", image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node, "mnt");
    const std::string bind = bindAt(mount + "/sub", "a/b/bind");
    FDevices.addVolume("LD:vol", node, volumeBytes);
    const size_t before = hashOf(image, volumeTarget, MB);
    auto* read = addRun<OperationBenchmarkSequentialRead>("LD:vol", volumeStart);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("LD:vol", volumeStart);
    run();

    expectCompleted(read);
    expectCompleted(write);
    const std::vector<int> opens = FLog.opensOf(node);
    ASSERT_EQ(opens.size(), 2u) << "the first open, then the claim";
    EXPECT_TRUE(OperationTests::writesThrough(opens[0]));
    EXPECT_FALSE(OperationTests::claims(opens[0]));
    EXPECT_TRUE(OperationTests::writesThrough(opens[1]));
    EXPECT_TRUE(OperationTests::claims(opens[1]));
    // Every transfer of both runs goes through the claim, which closes last.
    EXPECT_LT(FLog.last(RecordingDeviceIo::evOpen, node), FLog.first(RecordingDeviceIo::evRead, node));
    EXPECT_LT(FLog.last(RecordingDeviceIo::evWrite, node), FLog.last(RecordingDeviceIo::evClose, node));
    EXPECT_EQ(FLog.count(RecordingDeviceIo::evClose, node), 2);
    EXPECT_FALSE(isMountPoint(mount));
    EXPECT_FALSE(isMountPoint(bind));
    EXPECT_TRUE(FManager.devicesChanged());
    EXPECT_NE(hashOf(image, volumeTarget, MB), before) << "the write run wrote its range";
}

// A process elsewhere that copied the mounts while the volume was mounted (a
// test program beside this one entering a mount namespace of its own) lets
// go of the volume with the run's unmount, so the claim after it succeeds.
TEST_F(WorkerLive, AVolumeCopiedElsewhereWhileMountedIsClaimedAfterItsUnmount)
{
    TestSupport::MountCopyHolder elsewhere;
    std::string image;
    const std::string node = ext4Volume("kivvol", image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node, "mnt");
    ASSERT_TRUE(elsewhere.copyNow());
    ASSERT_TRUE(elsewhere.holds(mount)) << "the copy was taken while the volume was mounted";
    FDevices.addVolume("LD:vol", node, volumeBytes);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("LD:vol", volumeStart);
    run();

    expectCompleted(write);
    EXPECT_FALSE(isMountPoint(mount));
    EXPECT_FALSE(elsewhere.holds(mount)) << "the unmount reached the copy";
}

// A write on a disk opens the disk read-write first, unmounts and claims
// each of its volumes, then lets their claims go for the disk's own, which
// the kernel refuses while any partition is held and which keeps every
// partition unclaimed until it is closed; all before the first transfer. The
// partition table and everything outside the run's range stay as they were,
// and the kernel is asked to re-read the table after the run.
TEST_F(WorkerLive, AWriteOnADiskClaimsEveryVolumeBeforeItsFirstTransfer)
{
    std::string image;
    const std::string node = partitionedDisk(image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node + "p1", "mnt");
    const std::string bind = bindAt(mount + "/sub", "a/b/bind");
    listDisk(node);
    const size_t table = hashOf(image, 0, MB);
    const size_t below = hashOf(image, 17 * MB, diskTarget - 17 * MB);
    const size_t above = hashOf(image, diskTarget + MB, diskBytes - diskTarget - MB);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("PD:disk", 0.5f);
    run();

    expectCompleted(write);
    // The re-read opens the disk anew for each try: a probe elsewhere (udev's,
    // a parallel scan) that holds a partition for a moment makes it try again.
    const std::vector<int> disk = FLog.opensOf(node);
    ASSERT_GE(disk.size(), 3u) << "the first open, the claim and the re-read of the partition table";
    EXPECT_TRUE(OperationTests::writesThrough(disk[0]));
    EXPECT_FALSE(OperationTests::claims(disk[0]));
    EXPECT_TRUE(OperationTests::writesThrough(disk[1]));
    EXPECT_TRUE(OperationTests::claims(disk[1]));
    for (size_t i = 2; i < disk.size(); ++i)
    {
        EXPECT_FALSE(OperationTests::claims(disk[i])) << "re-read " << i - 1;
        EXPECT_EQ(disk[i] & O_ACCMODE, O_RDONLY) << "re-read " << i - 1;
    }
    int rereads = 0;
    for (const RecordingDeviceIo::Event& call : FLog.FEvents)
        rereads += call.event == RecordingDeviceIo::evIoctl && call.path == node
                   && static_cast<unsigned>(call.flags) == static_cast<unsigned>(BLKRRPART);
    EXPECT_EQ(rereads, static_cast<int>(disk.size()) - 2) << "one re-read for each open after the claim";
    int diskClaim = -1;
    for (size_t i = 0; i < FLog.FEvents.size() && diskClaim < 0; ++i)
        if (FLog.FEvents[i].event == RecordingDeviceIo::evOpen && FLog.FEvents[i].path == node
            && OperationTests::claims(FLog.FEvents[i].flags))
            diskClaim = static_cast<int>(i);
    const int firstWrite = FLog.first(RecordingDeviceIo::evWrite);
    ASSERT_GE(firstWrite, 0);
    EXPECT_LT(diskClaim, firstWrite);
    for (const std::string& volume : {node + "p1", node + "p2"})
    {
        const std::vector<int> opens = FLog.opensOf(volume);
        ASSERT_EQ(opens.size(), 2u) << volume;
        EXPECT_TRUE(OperationTests::claims(opens[1])) << volume;
        EXPECT_LT(FLog.last(RecordingDeviceIo::evOpen, volume), firstWrite) << volume;
        EXPECT_LT(FLog.last(RecordingDeviceIo::evClose, volume), diskClaim) << volume << ": let go for the disk's claim";
        EXPECT_EQ(FLog.count(RecordingDeviceIo::evRead, volume) + FLog.count(RecordingDeviceIo::evWrite, volume), 0);
    }
    EXPECT_FALSE(isMountPoint(mount));
    EXPECT_FALSE(isMountPoint(bind));
    const int reread = FLog.last(RecordingDeviceIo::evIoctl, node);
    ASSERT_GE(reread, 0);
    EXPECT_EQ(static_cast<unsigned>(FLog.FEvents[reread].flags), static_cast<unsigned>(BLKRRPART));
    EXPECT_GT(reread, FLog.last(RecordingDeviceIo::evClose, node + "p1")) << "re-read once every handle is closed";
    EXPECT_TRUE(FManager.devicesChanged());
    EXPECT_EQ(hashOf(image, 0, MB), table);
    EXPECT_EQ(hashOf(image, 17 * MB, diskTarget - 17 * MB), below);
    EXPECT_EQ(hashOf(image, diskTarget + MB, diskBytes - diskTarget - MB), above);
    if (FKernelReadsTables)
    {
        EXPECT_TRUE(std::filesystem::exists("/sys/class/block/" + node.substr(5) + "p2")) << "the table is intact";
    }
}

// A read on the same disk opens it read-only and touches no volume.
TEST_F(WorkerLive, AReadOnADiskOpensItReadOnlyAndLeavesItsVolumesAlone)
{
    std::string image;
    const std::string node = partitionedDisk(image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node + "p1", "mnt");
    listDisk(node);
    auto* read = addRun<OperationBenchmarkSequentialRead>("PD:disk", 0.5f);
    run();

    expectCompleted(read);
    const std::vector<int> disk = FLog.opensOf(node);
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0] & O_ACCMODE, O_RDONLY);
    EXPECT_NE(disk[0] & O_DIRECT, 0);
    EXPECT_FALSE(OperationTests::claims(disk[0]));
    EXPECT_TRUE(FLog.opensOf(node + "p1").empty());
    EXPECT_TRUE(FLog.opensOf(node + "p2").empty());
    for (const RecordingDeviceIo::Event& call : FLog.FEvents)
        EXPECT_TRUE(call.event != RecordingDeviceIo::evIoctl || onlyAsks(call))
            << "ioctl " << std::hex << call.flags << " on " << call.path;
    EXPECT_TRUE(isMountPoint(mount));
    EXPECT_FALSE(FManager.devicesChanged());
}

// An operation whose begin fails keeps its device counted: the end of the run
// says so when another operation had opened the device, and nothing otherwise.
TEST_F(WorkerLive, AFailedBeginIsReportedAtTheEndOnlyWhenItsDeviceWasOpened)
{
    TestSupport::BlankLoopDevice blank(4 * MB);
    ASSERT_TRUE(blank.available()) << blank.reason();
    FDevices.addDisk("PD:blank", blank.path(), 4 * MB);
    struct Case
    {
        const char* name;
        bool withGoodRun;
        bool expectLine;
        size_t expectOpens;
    };
    for (const Case& c : {Case{"alone", false, false, 0}, Case{"beside an opened run", true, true, 1}})
    {
        SCOPED_TRACE(c.name);
        FLog.FEvents.clear();
        auto* good = c.withGoodRun ? addRun<OperationBenchmarkSequentialRead>("PD:blank") : nullptr;
        auto* failing = addRun<OperationBenchmarkSequentialRead>("PD:blank", 0.0f, 0);
        TestSupport::ScopedLogCapture capture;
        run();
        if (good)
            expectCompleted(good);
        expectFailed(failing, ErrorCodes::resInvalidParameter);
        EXPECT_EQ(capture.contains("RefCount != 0 for PD:blank: 1"), c.expectLine);
        EXPECT_EQ(FLog.opensOf(blank.path()).size(), c.expectOpens);
    }
}

// A second volume mounted inside the written one makes it busy: the run is
// refused, the foreign mount stays, and nothing is written.
TEST_F(WorkerLive, AForeignMountInsideTheVolumeRefusesTheWrite)
{
    std::string image;
    std::string innerImage;
    const std::string node = ext4Volume("kivouter", image);
    const std::string inner = ext4Volume("kivinner", innerImage);
    ASSERT_FALSE(node.empty());
    ASSERT_FALSE(inner.empty());
    const std::string mount = mountAt(node, "mnt");
    bindAt(mount + "/sub", "a/b/bind");
    const std::string foreign = mountAt(inner, "mnt/inner");
    FDevices.addVolume("LD:vol", node, volumeBytes);
    const size_t before = hashOf(image, volumeTarget, MB);
    const size_t innerBefore = hashOf(innerImage, volumeTarget, MB);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("LD:vol", volumeStart);
    run();

    expectFailed(write, ErrorCodes::resSharingViolation);
    EXPECT_TRUE(isMountPoint(foreign));
    EXPECT_TRUE(isMountPoint(mount));
    EXPECT_EQ(FLog.count(RecordingDeviceIo::evWrite), 0);
    EXPECT_TRUE(FLog.opensOf(inner).empty());
    EXPECT_EQ(hashOf(image, volumeTarget, MB), before);
    EXPECT_EQ(hashOf(innerImage, volumeTarget, MB), innerBefore);
}

// A process working inside the volume: the run is refused and the volume
// stays mounted where it is busy. The deeper bind mount went first and stays
// unmounted, which the devices-changed query reports.
TEST_F(WorkerLive, ABusyVolumeStaysMountedAndIsNotWritten)
{
    std::string image;
    const std::string node = ext4Volume("kivbusy", image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node, "mnt");
    const std::string bind = bindAt(mount + "/sub", "a/b/bind");
    busyIn(mount);
    FDevices.addVolume("LD:vol", node, volumeBytes);
    const size_t before = hashOf(image, volumeTarget, MB);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("LD:vol", volumeStart);
    auto* later = addRun<OperationBenchmarkSequentialWrite>("LD:vol", volumeStart);
    run();

    expectFailed(write, ErrorCodes::resSharingViolation);
    expectFailed(later, ErrorCodes::resSharingViolation);
    EXPECT_TRUE(isMountPoint(mount));
    EXPECT_EQ(FLog.count(RecordingDeviceIo::evWrite), 0);
    EXPECT_EQ(hashOf(image, volumeTarget, MB), before);
    EXPECT_EQ(FManager.devicesChanged(), !isMountPoint(bind));
}

// A user without rights fails at the first open: nothing is unmounted.
TEST_F(WorkerLive, AUserWithoutRightsIsDeniedAndUnmountsNothing)
{
    std::string image;
    const std::string node = ext4Volume("kivrights", image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node, "mnt");
    const std::string bind = bindAt(mount + "/sub", "a/b/bind");
    FDevices.addVolume("LD:vol", node, volumeBytes);
    const size_t before = hashOf(image, volumeTarget, MB);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("LD:vol", volumeStart);
    const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string&) {
        FManager.start();
        for (int i = 0; i < 2000 && FManager.isRunning(); ++i)
        {
            FManager.tick();
            Threads::sleep(5);
        }
        const OperationStatus status = write->getStatus();
        const bool denied = status.state == osFailed && status.result == ErrorCodes::resAccessDenied;
        return FManager.isRunning() ? 101 : denied && !FManager.devicesChanged() ? 0 : 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "100: no uid 65534, 101: the run did not end, 1: not denied";
    EXPECT_TRUE(isMountPoint(mount));
    EXPECT_TRUE(isMountPoint(bind));
    EXPECT_EQ(hashOf(image, volumeTarget, MB), before);
    EXPECT_EQ(write->getStatus().state, osPending) << "the parent's copy never ran";
}

// A read-only device (losetup -r) opens, but refuses every write.
TEST_F(WorkerLive, AReadOnlyDeviceRefusesTheWriteAndKeepsItsData)
{
    const std::string image = FDir.file("ro.img");
    TestSupport::makeImage(image, 4 * MB);
    const std::string node = attach(image, "-r");
    ASSERT_FALSE(node.empty());
    FDevices.addDisk("PD:ro", node, 4 * MB);
    const size_t before = hashOf(image, 0, 4 * MB);
    auto* write = addRun<OperationBenchmarkSequentialWrite>("PD:ro");
    run();

    expectFailed(write, ErrorCodes::resAccessDenied);
    EXPECT_EQ(hashOf(image, 0, 4 * MB), before);
}

// The mended fault: a volume that cannot be claimed fails the first write on
// its disk, and the disk's open handle is not handed to the second either.
TEST_F(WorkerLive, ASecondWriteOnADiskWithABusyVolumeIsRefusedToo)
{
    std::string image;
    const std::string node = partitionedDisk(image);
    ASSERT_FALSE(node.empty());
    const std::string mount = mountAt(node + "p1", "mnt");
    busyIn(mount);
    listDisk(node);
    // p1 is the mounted file system's own; the table and everything after it are not.
    const size_t table = hashOf(image, 0, MB);
    const size_t rest = hashOf(image, 17 * MB, diskBytes - 17 * MB);
    auto* first = addRun<OperationBenchmarkSequentialWrite>("PD:disk", 0.5f);
    auto* second = addRun<OperationBenchmarkSequentialWrite>("PD:disk", 0.5f);
    run();

    expectFailed(first, ErrorCodes::resSharingViolation);
    expectFailed(second, ErrorCodes::resSharingViolation);
    EXPECT_TRUE(isMountPoint(mount));
    EXPECT_EQ(FLog.count(RecordingDeviceIo::evWrite), 0);
    EXPECT_EQ(hashOf(image, 0, MB), table);
    EXPECT_EQ(hashOf(image, 17 * MB, diskBytes - 17 * MB), rest);
}

// A diagnostic write over a whole disk overwrites its partition table: once
// the run has closed every handle, the kernel re-reads it and the
// partitions are gone. (The kernel refuses a re-read while any partition is
// open, so their going also shows that the run left none open.) A partition
// that another program (a device scan, udev's probe) has open for a moment
// when the run ends delays the re-read but does not lose it.
TEST_F(WorkerLive, AWholeDiskWriteEndsWithThePartitionsReRead)
{
    struct Case
    {
        const char* name;
        bool partitionOpenAtTheEnd;
    };
    int index = 0;
    for (const Case& c : {Case{"nothing else open", false}, Case{"a partition open elsewhere for a moment", true}})
    {
        SCOPED_TRACE(c.name);
        const std::string suffix = std::to_string(index++);
        std::string image;
        const std::string node = partitionedDisk(image, 16 * MB,
                                                 "label: dos\nstart=2048,size=8192,type=83\nstart=10240,size=8192,type=83\n");
        ASSERT_FALSE(node.empty());
        FDevices.addVolume("LD:p1-" + suffix, node + "p1", 4 * MB);
        FDevices.addVolume("LD:p2-" + suffix, node + "p2", 4 * MB);
        FDevices.addDisk("PD:disk-" + suffix, node, 16 * MB, {"LD:p1-" + suffix, "LD:p2-" + suffix});
        const std::string name = node.substr(5);
        ASSERT_TRUE(std::filesystem::exists("/sys/class/block/" + name + "/" + name + "p1"));
        // The other program lets go a fifth of a second after the run first asks.
        int other = c.partitionOpenAtTheEnd ? ::open((node + "p1").c_str(), O_RDONLY | O_CLOEXEC) : -1;
        ASSERT_EQ(other >= 0, c.partitionOpenAtTheEnd);
        std::thread lettingGo;
        FLog.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.event == RecordingDeviceIo::evOpen && call.path == node && (call.flags & O_DIRECT) == 0
                && other >= 0 && !lettingGo.joinable())
                lettingGo = std::thread([&other] {
                    Threads::sleep(200);
                    ::close(other);
                });
            return RecordingDeviceIo::passOn;
        };
        auto* write = addRun<OperationDiagnosticSequentialWrite>("PD:disk-" + suffix, 0.0f, 1024, 0);
        run();
        if (lettingGo.joinable())
            lettingGo.join();
        FLog.FScript = nullptr;

        expectCompleted(write);
        EXPECT_TRUE(FManager.devicesChanged());
        const int reread = FLog.last(RecordingDeviceIo::evIoctl, node);
        ASSERT_GE(reread, 0);
        EXPECT_EQ(static_cast<unsigned>(FLog.FEvents[reread].flags), static_cast<unsigned>(BLKRRPART));
        for (const char* partition : {"p1", "p2"})
            EXPECT_GT(firstChangingRequest(FLog, node), FLog.last(RecordingDeviceIo::evClose, node + partition));
        for (const char* partition : {"p1", "p2"})
            EXPECT_FALSE(std::filesystem::exists("/sys/class/block/" + name + "/" + name + partition)) << partition;
        FLog.FEvents.clear();
        detachAll();
    }
}

} // namespace
