// A disk replaced under its name between the worker's device lookup and its
// open: a loop number reused by another image. The worker asks the kernel
// which disk the descriptor it holds refers to before it reads or writes a
// byte, and refuses another one. Needs root; skips itself otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "devices/Linux/DiskSequence.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/DiskImages.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::RecordingDeviceIo;

class ReplacedDiskLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
            GTEST_SKIP() << reason;
    }

    TestSupport::TempDir FDir;
};

struct Kind
{
    const char* name;
    std::function<Operation*(LoopWorker&, KIVDevice*, const std::string& folder)> queue;
};

// Every kind that opens the device: a write, a read of a benchmark, a
// wipe, a restore and a backup (which must not make an image of another
// disk than the one chosen).
const Kind kinds[] = {
    {"zero wipe",
     [](LoopWorker& worker, KIVDevice* disk, const std::string&) { return worker.add<OperationWipe>(disk); }},
    {"sequential write benchmark",
     [](LoopWorker& worker, KIVDevice* disk, const std::string&) {
         auto* run = worker.add<OperationBenchmarkSequentialWrite>(disk);
         run->blocksPerOperation = 128;
         run->maxMB = 1;
         return run;
     }},
    {"random read benchmark",
     [](LoopWorker& worker, KIVDevice* disk, const std::string&) {
         auto* run = worker.add<OperationBenchmarkRandomRead>(disk);
         run->maxMB = 1;
         return run;
     }},
    {"restore",
     [](LoopWorker& worker, KIVDevice* disk, const std::string& folder) {
         writeFile(folder + "/restore.img", patternBytes(2u << 20, 9));
         auto* restore = worker.add<OperationRestore>(disk);
         restore->fileName = folder + "/restore.img";
         return restore;
     }},
    {"backup",
     [](LoopWorker& worker, KIVDevice* disk, const std::string& folder) {
         auto* backup = worker.add<OperationBackup>(disk);
         backup->fileName = folder + "/backup.img";
         return backup;
     }},
};

TEST_F(ReplacedDiskLive, ADiskSwappedBetweenLookupAndOpenIsNeitherReadNorWritten)
{
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        const std::string chosen = FDir.file("chosen.img");
        const std::string newcomer = FDir.file("newcomer.img");
        writeFile(chosen, patternBytes(2u << 20, 3));
        writeFile(newcomer, patternBytes(2u << 20, 5));
        const std::string newcomerBefore = readFile(newcomer);
        const std::string images = FDir.file("images-" + std::string(kind.name));
        std::filesystem::create_directories(images);

        TestSupport::LoopDevice loop(chosen);
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        ASSERT_TRUE(Devices::Linux::diskSequenceOf(disk->getIdentifier())) << disk->getIdentifier();
        Operation* operation = kind.queue(worker, disk, images);

        // The seam: the first open of the node finds the newcomer there.
        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        std::atomic<bool> swapped{false};
        std::string why;
        io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.event == RecordingDeviceIo::evOpen && call.path == loop.path() && !swapped.exchange(true))
                if (!loop.swapTo(newcomer, why))
                    ADD_FAILURE() << why;
            return RecordingDeviceIo::passOn;
        };
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        ASSERT_TRUE(swapped);
        const OperationStatus status = operation->getStatus();
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(status.replacedNode, loop.path());
        EXPECT_EQ(status.ioByteCount, 0u);
        EXPECT_EQ(io.count(RecordingDeviceIo::evRead, loop.path()), 0);
        EXPECT_EQ(io.count(RecordingDeviceIo::evWrite, loop.path()), 0);
        EXPECT_TRUE(worker.manager().devicesChanged());
        EXPECT_EQ(readFile(newcomer), newcomerBefore);
        // No image of the newcomer, whole or begun.
        EXPECT_FALSE(std::filesystem::exists(images + "/backup.img"));
        for (const auto& entry : std::filesystem::directory_iterator(images))
            EXPECT_EQ(entry.path().filename(), "restore.img") << entry.path();
    }
}

// A write of a whole disk whose partitions moved since it was queued (the
// disk the same, partition 1 of the same length at another start, no rescan
// between) is refused before a byte moves, and the refusal names the disk
// and says its volumes changed.
TEST_F(ReplacedDiskLive, AWholeDiskWriteAfterItsPartitionsMovedNamesTheDisk)
{
    if (!TestSupport::haveProgram("sfdisk"))
        GTEST_SKIP() << "sfdisk missing (scripts/install-deps installs it)";
    const std::string image = FDir.file("disk.img");
    PartitionedLoop disk(image, patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    LoopWorker worker;
    KIVDevice* chosen = worker.device(disk.disk(), Devices::dcPhysical);
    ASSERT_NE(chosen, nullptr);
    ASSERT_GE(chosen->getLogicalDeviceCount(), 1);
    auto* wipe = worker.add<OperationWipe>(chosen);

    const std::string moved = "label: dos\nstart=4096,size=32768,type=83\nstart=36864,size=94208,type=c\n";
    ASSERT_EQ(TestSupport::runQuietly("printf " + TestSupport::shellQuoted(moved) + " | sfdisk --no-reread -q " +
                                      TestSupport::shellQuoted(disk.disk())),
              0);
    ASSERT_EQ(TestSupport::runQuietly("blockdev --rereadpt " + TestSupport::shellQuoted(disk.disk())), 0);
    const std::string before = readFile(image);
    ASSERT_TRUE(worker.run());

    const OperationStatus status = wipe->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(status.replacedNode, disk.disk()) << "the disk chosen, not one of its partitions";
    EXPECT_TRUE(status.replacedVolumes);
    EXPECT_EQ(status.ioByteCount, 0u);
    EXPECT_TRUE(readFile(image) == before) << "the disk was written";
}

// Where the kernel numbers no disks (an identifier without the sequence),
// what else was kept of the disk is compared: a disk of another size under
// the name is refused, the disk chosen is not.
TEST_F(ReplacedDiskLive, WithoutASequenceTheSizeTellsTheDisksApart)
{
    const std::string chosen = FDir.file("chosen.img");
    writeFile(chosen, patternBytes(2u << 20, 3));
    TestSupport::LoopDevice loop(chosen);
    ASSERT_TRUE(loop.available()) << loop.reason();
    LoopWorker worker;
    KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    struct Case
    {
        uint64_t keptBlocks;
        bool refused;
    };
    for (const Case c : {Case{disk->getBlockCount(), false}, Case{disk->getBlockCount() + 8, true}})
    {
        // The operation names the disk by its path alone, as on an older
        // kernel; what it kept of it says the size.
        auto* benchmark = new OperationBenchmarkSequentialRead(
            disk->getIdentifier().substr(0, disk->getIdentifier().rfind('@')));
        benchmark->maxMB = 1;
        DeviceDescription kept = describeDevice(*disk);
        kept.identifier = benchmark->getDeviceIdentifier();
        kept.blockCount = c.keptBlocks;
        benchmark->keepDevice(kept);
        worker.manager().setDeviceResolver([disk](const Operation&) { return disk; });
        worker.manager().add(benchmark);
        ASSERT_TRUE(worker.run());
        const OperationStatus status = benchmark->getStatus();
        EXPECT_EQ(status.state, c.refused ? osFailed : osCompleted) << c.keptBlocks;
        EXPECT_EQ(status.replacedNode, c.refused ? loop.path() : std::string()) << c.keptBlocks;
        EXPECT_EQ(status.ioByteCount, c.refused ? 0u : 1u << 20) << c.keptBlocks;
    }
}

} // namespace
