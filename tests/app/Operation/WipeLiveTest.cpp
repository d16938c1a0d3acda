// Wipes through the worker and manager on loop devices the tests attach.
// Needs root; skips itself with the reason otherwise.

#include "app/Operation/OperationWipe.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/DiskImages.h"
#include "tests/support/ScopedTmpfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace Operations;
using namespace OperationTests;

class WipeLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = liveSkipReason({"losetup", "sfdisk", "mkfs.ext4", "mount", "umount", "findmnt"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // Wipes the device and gives its final snapshot.
    static OperationStatus wipe(LoopWorker& worker, KIVDevice* device, WipeMethod method)
    {
        auto* operation = worker.add<OperationWipe>(device);
        operation->method = method;
        EXPECT_TRUE(worker.run());
        return operation->getStatus();
    }

    TestSupport::TempDir FDir;
};

TEST_F(WipeLive, WholeDiskIsOverwrittenWithZerosOrLowRandomBytes)
{
    for (const WipeMethod method : {wmZero, wmRandom})
    {
        const std::string image = FDir.file("disk.img");
        writeFile(image, patternBytes(3u << 20, 7));
        TestSupport::LoopDevice loop(image);
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(device, nullptr);
        const OperationStatus status = wipe(worker, device, method);
        EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(status.ioByteCount, 3u << 20);
        EXPECT_TRUE(worker.manager().devicesChanged());
        const std::string after = readFile(image);
        ASSERT_EQ(after.size(), 3u << 20);
        if (method == wmZero)
            EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](char c) { return c == 0; }));
        else
            EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](char c) { return static_cast<uint8_t>(c) < 128; }));
    }
}

TEST_F(WipeLive, VolumeWipeLeavesTheRestOfTheDiskAsItWas)
{
    PartitionedLoop disk(FDir.path());
    ASSERT_TRUE(disk.available()) << disk.reason();
    const std::string before = readFile(disk.image());
    LoopWorker worker;
    KIVDevice* volume = worker.device(disk.partition(2), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    const OperationStatus status = wipe(worker, volume, wmTwoPassRandom);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(status.ioByteCount, 2 * PartitionedLoop::secondSize);
    const std::string after = readFile(disk.image());
    const uint64_t begin = PartitionedLoop::secondStart;
    const uint64_t end = begin + PartitionedLoop::secondSize;
    EXPECT_TRUE(outside(after, begin, end) == outside(before, begin, end)) << "bytes outside the volume changed";
    const std::string wiped = after.substr(begin, PartitionedLoop::secondSize);
    EXPECT_TRUE(std::all_of(wiped.begin(), wiped.end(), [](char c) { return static_cast<uint8_t>(c) < 128; }));
}

TEST_F(WipeLive, FullBackingFileSystemIsOutOfSpace)
{
    TestSupport::ScopedTmpfs tmpfs(1u << 20);
    ASSERT_TRUE(tmpfs.mounted());
    const std::string image = tmpfs.path() + "/disk.img";
    TestSupport::makeImage(image, 4u << 20);
    TestSupport::LoopDevice loop(image);
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(device, nullptr);
    const OperationStatus status = wipe(worker, device, wmZero);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resOutOfSpace);
}

TEST_F(WipeLive, ReadOnlyDeviceIsAccessDeniedWithNothingWritten)
{
    const std::string image = FDir.file("disk.img");
    const std::string before = patternBytes(1u << 20, 3);
    writeFile(image, before);
    TestSupport::LoopDevice loop(image, "-r");
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    KIVDevice* device = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(device, nullptr);
    const OperationStatus status = wipe(worker, device, wmZero);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resAccessDenied);
    EXPECT_TRUE(readFile(image) == before);
}

TEST_F(WipeLive, BusyVolumeStaysMountedAndUnchanged)
{
    PartitionedLoop disk(FDir.path());
    ASSERT_TRUE(disk.available()) << disk.reason();
    MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    ASSERT_TRUE(mount.makeBusy());
    const std::string before = readFile(disk.image());
    LoopWorker worker;
    KIVDevice* volume = worker.device(disk.partition(1), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    const OperationStatus status = wipe(worker, volume, wmZero);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resSharingViolation);
    EXPECT_TRUE(mount.stillMounted());
    // The mounted file system writes its own blocks; nothing else may change.
    EXPECT_TRUE(mount.stillExt4());
    const uint64_t begin = PartitionedLoop::firstStart;
    const uint64_t end = begin + PartitionedLoop::firstSize;
    EXPECT_TRUE(outside(readFile(disk.image()), begin, end) == outside(before, begin, end));
}

TEST_F(WipeLive, UserWithoutRightsIsAccessDeniedWithNothingUnmounted)
{
    PartitionedLoop disk(FDir.path());
    ASSERT_TRUE(disk.available()) << disk.reason();
    MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        LoopWorker worker;
        KIVDevice* volume = worker.device(disk.partition(1), Devices::dcLogical);
        if (!volume)
            ::_exit(101);
        const OperationStatus status = wipe(worker, volume, wmZero);
        ::_exit(status.state == osFailed ? static_cast<int>(status.result) : 102);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ErrorCodes::resAccessDenied));
    EXPECT_TRUE(mount.stillMounted());
}

} // namespace
