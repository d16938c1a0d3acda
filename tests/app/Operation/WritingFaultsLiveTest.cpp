// Runs that write a device (wipe, restore, format) meeting a device that
// cannot take it, through the worker and manager on loop devices the tests
// attach. Needs root; skips itself with the reason otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/AsNobody.h"
#include "tests/support/DiskImages.h"
#include "tests/support/ScopedTmpfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace Operations;
using namespace OperationTests;

// The full and read-only cases loop over wWipe and wRestore on a whole loop disk; the busy and
// no-rights cases add wFormat and work on a partition.
enum EWriter
{
    wWipe,
    wRestore,
    wFormat,
};

// Names the writer in SCOPED_TRACE, so a failure inside a loop tells which round it came from.
// Whatever is neither wWipe nor wRestore reads as "format", so a new enumerator needs its own
// branch.
const char* writerName(EWriter writer)
{
    return writer == wWipe ? "wipe" : writer == wRestore ? "restore" : "format";
}

class WritingFaultsLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason(
            {"losetup", "sfdisk", "mkfs.ext4", "mkfs.fat", "mount", "umount", "findmnt", "blkid"});
        // GTEST_SKIP in SetUp keeps the test body from running; an empty reason means the machine
        // has what the cases need.
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // Runs the writer on the device alone and gives its final snapshot. A
    // restore gets an image of the device's size.
    OperationStatus write(EWriter writer, LoopWorker& worker, KIVDevice* device)
    {
        // EXPECT and a plain return, because the ASSERT macros only work in functions that return
        // void.
        EXPECT_NE(device, nullptr);
        if (!device)
            return {};
        // Read after the switch, so each EWriter value needs a case that sets it.
        Operation* operation = nullptr;
        switch (writer)
        {
        case wWipe:
            operation = worker.add<OperationWipe>(device);
            break;
        case wRestore:
        {
            auto* restore = worker.add<OperationRestore>(device);
            // The size is in bytes, blocks times block size: a 1 MiB device with 512-byte blocks
            // gives 2048 * 512 = 1048576.
            restore->fileName = source(device->getBlockCount() * device->getBlockSize());
            operation = restore;
            break;
        }
        case wFormat:
            operation = worker.add<OperationFormat>(device);
            break;
        }
        EXPECT_TRUE(worker.run());
        // Returned by value, so the caller can check it whatever the worker does next.
        return operation->getStatus();
    }

    // The image a restore reads, made once for its size (by the test's
    // user, before a child without rights runs).
    std::string source(uint64_t bytes)
    {
        // The size is part of the name, so devices of different sizes never share an image and a
        // second call for the same size only returns the path.
        const std::string path = FSources.file("source-" + std::to_string(bytes) + ".img");
        if (!std::filesystem::exists(path))
            writeFile(path, patternBytes(bytes, 5));
        return path;
    }

    TestSupport::TempDir FDir;
    // Apart from FDir so that one case can open this directory to other users without touching the
    // one with the disk images and mount point.
    TestSupport::TempDir FSources;
};

TEST_F(WritingFaultsLive, AFullFileSystemUnderTheDeviceIsOutOfSpace)
{
    for (const EWriter writer : {wWipe, wRestore})
    {
        SCOPED_TRACE(writerName(writer));
        TestSupport::ScopedTmpfs tmpfs(1u << 20);
        ASSERT_TRUE(tmpfs.mounted());
        const std::string backing = tmpfs.path() + "/disk.img";
        // The image claims 4 MiB on a file system limited to 1 MiB, so the device accepts writes
        // at first and runs out of room well before its end.
        TestSupport::makeImage(backing, 4u << 20);
        TestSupport::LoopDevice loop(backing);
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        const OperationStatus status = write(writer, worker, worker.device(loop.path(), Devices::dcPhysical));
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resOutOfSpace) << ErrorCodes::resultName(status.result);
    }
}

TEST_F(WritingFaultsLive, AReadOnlyDeviceIsAccessDeniedWithNothingWritten)
{
    for (const EWriter writer : {wWipe, wRestore})
    {
        SCOPED_TRACE(writerName(writer));
        const std::string backing = FDir.file("disk.img");
        const std::string before = patternBytes(1u << 20, 3);
        // Written anew in each round, so the restore starts from the same bytes as the wipe did.
        writeFile(backing, before);
        // The -r option makes losetup attach the device read-only.
        TestSupport::LoopDevice loop(backing, "-r");
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        const OperationStatus status = write(writer, worker, worker.device(loop.path(), Devices::dcPhysical));
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resAccessDenied) << ErrorCodes::resultName(status.result);
        // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both 1 MiB strings on a
        // failure.
        EXPECT_TRUE(readFile(backing) == before);
    }
}

TEST_F(WritingFaultsLive, ABusyVolumeStaysMountedAndUnchanged)
{
    for (const EWriter writer : {wWipe, wRestore, wFormat})
    {
        SCOPED_TRACE(writerName(writer));
        PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
        ASSERT_TRUE(disk.available()) << disk.reason();
        // Declared after the disk, so it is destroyed first, while the partition under it still
        // exists.
        MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
        ASSERT_TRUE(mount.mounted());
        ASSERT_TRUE(mount.makeBusy());
        const std::string before = readFile(disk.image());
        LoopWorker worker;
        const OperationStatus status = write(writer, worker, worker.device(disk.partition(1), Devices::dcLogical));
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resSharingViolation) << ErrorCodes::resultName(status.result);
        EXPECT_TRUE(mount.stillMounted());
        // The mounted file system writes its own blocks; nothing else may change.
        EXPECT_TRUE(mount.stillExt4());
        const uint64_t begin = PartitionedLoop::firstStart;
        const uint64_t end = begin + PartitionedLoop::firstSize;
        // Bytes from begin up to end are the mounted partition. Comparing the rest catches a
        // writer that strayed into the partition table or the neighbouring space.
        EXPECT_TRUE(outside(readFile(disk.image()), begin, end) == outside(before, begin, end));
    }
}

TEST_F(WritingFaultsLive, AUserWithoutRightsIsAccessDeniedWithNothingUnmounted)
{
    for (const EWriter writer : {wWipe, wRestore, wFormat})
    {
        SCOPED_TRACE(writerName(writer));
        PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
        ASSERT_TRUE(disk.available()) << disk.reason();
        MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
        ASSERT_TRUE(mount.mounted());
        ASSERT_EQ(::chmod(FSources.path().c_str(), 0755), 0);
        // The child's write() asks for the same path and must find the image already there, as it
        // cannot create files in this directory. That holds only while the partition's block count
        // times block size equals firstSize; another size would mean another name.
        source(PartitionedLoop::firstSize);
        // The outcome comes back as the exit code: 101 when the device was not found, 102 when the
        // run ended in a state other than failed, otherwise the result itself. The cast keeps each
        // return an int, as the lambda's deduced type requires.
        const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string&) {
            LoopWorker worker;
            KIVDevice* volume = worker.device(disk.partition(1), Devices::dcLogical);
            if (!volume)
                return 101;
            const OperationStatus status = write(writer, worker, volume);
            return status.state == osFailed ? static_cast<int>(status.result) : 102;
        });
        // The exit code means something only if the child ended by exiting.
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, static_cast<int>(ErrorCodes::resAccessDenied));
        EXPECT_TRUE(mount.stillMounted());
    }
}

} // namespace
