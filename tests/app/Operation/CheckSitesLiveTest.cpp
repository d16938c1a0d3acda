// Every place where the worker asks the kernel which disk a descriptor it
// holds refers to, each with another disk found at that one open. A real
// loop device cannot be swapped while a descriptor on it is held, so the
// device-call seam answers for that open's descriptors what another disk
// there would: another disk sequence, or a node that lies elsewhere on the
// disk. Then a partition really moved to another start with its length (same
// disk, same sequence). Each is refused before a byte is read or written,
// and at the first open of a mounted volume before the unmount.
// Needs root; skips itself otherwise.

#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "devices/Linux/DiskSequence.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/app/Operation/WorkerKit.h"
#include "tests/support/DiskImages.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sys/stat.h>
#include <thread>

#ifndef BLKGETDISKSEQ
#define BLKGETDISKSEQ _IOR(0x12, 128, __u64)
#endif

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::RecordingDeviceIo;
using TestSupport::shellQuoted;

// Two partitions of one length, p1 from 1 MiB and p2 from 17 MiB, and room
// behind them to move p1 to, from 33 MiB.
const PartitionedLoop::Layout equalPartitions{
    .table = "label: dos\nstart=2048,size=32768,type=83\nstart=34816,size=32768,type=83\n"};
constexpr uint64_t partitionSectors = 32768;
constexpr uint64_t movedStartSector = 67584;

enum ERun
{
    ruVolumeWipe,
    ruVolumeFormat,
    ruDiskWrite,
};

class CheckSitesLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason(
            {"losetup", "sfdisk", "mkfs.ext4", "mount", "umount", "findmnt", "blkid", "addpart", "delpart"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
        // A format that got past a check would start this, not the system's.
        const std::string program = FFakes.file("mkfs.fat");
        std::ofstream(program) << "#!/bin/sh\ntouch " << shellQuoted(FFakes.file("ran")) << "\n";
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        FPath = std::make_unique<TestSupport::ScopedEnvironment>("PATH", FFakes.path() + ":" + (path ? path : ""));
    }

    // A formatter started by an earlier case does not count for this one.
    void forgetFormatter() { std::filesystem::remove(FFakes.file("ran")); }

    // Queues the run on partition 1 (a volume run) or the whole disk.
    static Operation* queue(LoopWorker& worker, ERun run, const PartitionedLoop& disk)
    {
        KIVDevice* device = run == ruDiskWrite ? worker.device(disk.disk(), Devices::dcPhysical)
                                               : worker.device(disk.partition(1), Devices::dcLogical);
        if (!device)
            return nullptr;
        switch (run)
        {
        case ruVolumeWipe:
            return worker.add<OperationWipe>(device);
        case ruVolumeFormat:
            return worker.add<OperationFormat>(device);
        case ruDiskWrite:
        {
            auto* write = worker.add<OperationBenchmarkSequentialWrite>(device);
            write->maxMB = 1;
            return write;
        }
        }
        return nullptr;
    }

    // Refused by the check, the run read and wrote nothing and left the
    // volume's file system; the formatter never started.
    void expectRefusedUntouched(const Operation& operation, const RecordingDeviceIo& io, const MountedExt4& volume)
    {
        const OperationStatus status = operation.getStatus();
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
        EXPECT_FALSE(status.replacedNode.empty()) << "the refusal names the replaced disk";
        EXPECT_EQ(status.ioByteCount, 0u);
        EXPECT_EQ(io.count(RecordingDeviceIo::evRead), 0);
        EXPECT_EQ(io.count(RecordingDeviceIo::evWrite), 0);
        EXPECT_TRUE(volume.stillExt4());
        EXPECT_FALSE(std::filesystem::exists(FFakes.file("ran"))) << "the formatter started";
    }

    TestSupport::TempDir FDir;
    TestSupport::TempDir FFakes;
    std::unique_ptr<TestSupport::ScopedEnvironment> FPath;
};

TEST_F(CheckSitesLive, AnotherDiskAtAnyOneOpenIsRefusedThere)
{
    enum EDifference
    {
        diSequence,  // another disk sequence
        diPlacement, // the node lies where p2 does, with the same length
    };
    const struct
    {
        const char* name;
        ERun run;
        const char* node; // the partition's suffix, or "" for the disk
        int opening;      // the open of that node that finds another disk
        EDifference difference;
        bool mountKept; // refused before anything was unmounted
    } cases[] = {
        {"a volume write's first open, before the unmount", ruVolumeWipe, "p1", 1, diSequence, true},
        {"a volume write's first open, the volume elsewhere", ruVolumeWipe, "p1", 1, diPlacement, true},
        {"a volume write's exclusive claim", ruVolumeWipe, "p1", 2, diSequence, false},
        {"a volume write's exclusive claim, the volume elsewhere", ruVolumeWipe, "p1", 2, diPlacement, false},
        {"a format's first open, before the unmount", ruVolumeFormat, "p1", 1, diSequence, true},
        {"a format's exclusive claim", ruVolumeFormat, "p1", 2, diSequence, false},
        {"the descriptor a format hands the formatter", ruVolumeFormat, "p1", 3, diSequence, false},
        {"a whole-disk write's first open of the disk", ruDiskWrite, "", 1, diSequence, true},
        {"a whole-disk write's first open of its mounted volume", ruDiskWrite, "p1", 1, diSequence, true},
        {"a whole-disk write's claim of its mounted volume", ruDiskWrite, "p1", 2, diSequence, false},
        {"a whole-disk write's first open of its other volume", ruDiskWrite, "p2", 1, diSequence, false},
        {"a whole-disk write's claim of its other volume", ruDiskWrite, "p2", 2, diPlacement, false},
        {"a whole-disk write's claim of the disk", ruDiskWrite, "", 2, diSequence, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        forgetFormatter();
        PartitionedLoop disk(FDir.file("disk.img"), equalPartitions);
        ASSERT_TRUE(disk.available()) << disk.reason();
        MountedExt4 volume(disk.partition(1), FDir.file("mnt"));
        ASSERT_TRUE(volume.mounted());
        LoopWorker worker;
        Operation* operation = queue(worker, c.run, disk);
        ASSERT_NE(operation, nullptr);
        const std::optional<uint64_t> chosen = Devices::Linux::diskSequenceOf(operation->getDeviceIdentifier());
        ASSERT_TRUE(chosen) << operation->getDeviceIdentifier();

        const std::string node = disk.disk() + c.node;
        // p2's node for p1's descriptors and p1's for p2's: the other
        // partition of the same length.
        struct stat elsewhere{};
        ASSERT_EQ(::stat(disk.partition(std::string(c.node) == "p1" ? 2 : 1).c_str(), &elsewhere), 0);
        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        std::atomic<bool> answered{false};
        io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.path != node || call.opening != c.opening)
                return RecordingDeviceIo::passOn;
            if (c.difference == diSequence && call.event == RecordingDeviceIo::evIoctl &&
                call.flags == static_cast<int>(BLKGETDISKSEQ))
                *static_cast<uint64_t*>(call.output) = *chosen + 1;
            else if (c.difference == diPlacement && call.event == RecordingDeviceIo::evStat)
                *static_cast<struct stat*>(call.output) = elsewhere;
            else
                return RecordingDeviceIo::passOn;
            answered = true;
            return RecordingDeviceIo::filledIn;
        };
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        EXPECT_TRUE(answered) << "the check never asked about open " << c.opening << " of " << node;
        const std::vector<int> opens = io.opensOf(node);
        ASSERT_GE(opens.size(), static_cast<size_t>(c.opening));
        EXPECT_EQ(claims(opens[c.opening - 1]), c.opening == 2) << "the open meant";
        expectRefusedUntouched(*operation, io, volume);
        if (c.run != ruDiskWrite)
        {
            EXPECT_EQ(operation->getStatus().replacedNode, node);
        }
        EXPECT_EQ(volume.stillMounted(), c.mountKept);
        EXPECT_TRUE(io.FOpen.empty()) << "descriptors left open after the run";
    }
}

// Waits until the node of the partition is there (the kernel's device folder
// makes it).
bool waitForNode(const std::string& node)
{
    for (int i = 0; i < 250 && !std::filesystem::exists(node); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(node);
}

// A partition table change through BLKPG, tried again for a while: it is
// refused (EBUSY) while anyone holds the partition open, as the rescans of
// test programs running beside this one do for a moment.
int changePartitionQuietly(const std::string& command)
{
    int status = 1;
    for (int i = 0; i < 100 && (status = TestSupport::runQuietly(command)) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return status;
}

// The partition moved after the run was queued keeps its name, its length
// and its disk's sequence: only its start tells that another volume is
// there now.
TEST_F(CheckSitesLive, APartitionMovedWithItsLengthIsRefusedBeforeAnyUnmountOrWrite)
{
    for (const ERun run : {ruVolumeWipe, ruDiskWrite})
    {
        SCOPED_TRACE(run == ruDiskWrite ? "whole-disk write" : "volume write");
        forgetFormatter();
        PartitionedLoop disk(FDir.file("disk.img"), equalPartitions);
        ASSERT_TRUE(disk.available()) << disk.reason();
        LoopWorker worker;
        Operation* operation = queue(worker, run, disk);
        ASSERT_NE(operation, nullptr);
        uint64_t sequence = 0;
        std::ifstream(std::string("/sys/block/") + disk.name() + "/diskseq") >> sequence;

        ASSERT_EQ(changePartitionQuietly("delpart " + shellQuoted(disk.disk()) + " 1"), 0);
        ASSERT_EQ(changePartitionQuietly("addpart " + shellQuoted(disk.disk()) + " 1 " +
                                          std::to_string(movedStartSector) + " " + std::to_string(partitionSectors)),
                  0);
        ASSERT_TRUE(waitForNode(disk.partition(1)));
        uint64_t start = 0;
        std::ifstream(std::string("/sys/block/") + disk.name() + "/" + disk.name() + "p1/start") >> start;
        ASSERT_EQ(start, movedStartSector);
        uint64_t sequenceNow = 0;
        std::ifstream(std::string("/sys/block/") + disk.name() + "/diskseq") >> sequenceNow;
        ASSERT_EQ(sequenceNow, sequence) << "the disk is the same one";
        MountedExt4 volume(disk.partition(1), FDir.file("mnt"));
        ASSERT_TRUE(volume.mounted());

        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        expectRefusedUntouched(*operation, io, volume);
        EXPECT_TRUE(volume.stillMounted());
    }
}

} // namespace
