// What the medium watch alone tells, through the real worker on loop devices:
// a disk whose sequence alone changes, as a card changed in a real reader
// does (the device-call seam answers the new number: a loop device given
// another file would also tell it by its backing file); a loop device whose
// size limit alone changes (its sequence, file and offset stay); and a
// format whose node holds another disk once its formatter has ended. Needs
// root; skips itself otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "devices/Linux/DiskSequence.h"
#include "platform/DeviceIo.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/DiskImages.h"
#include "tests/support/MediumChanger.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sys/stat.h>

#ifndef BLKGETDISKSEQ
#define BLKGETDISKSEQ _IOR(0x12, 128, __u64)
#endif

// Its own: the live tests of the medium name their sizes and runs alike.
namespace MediumWatchTests
{

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::MediumChanger;
using TestSupport::RecordingDeviceIo;

constexpr uint64_t mebibyte = 1u << 20;
constexpr uint64_t deviceBytes = 4 * mebibyte;

enum ERun
{
    ruBackup,
    ruWipe,
    ruReadBenchmark,
};

const char* nameOf(ERun run)
{
    switch (run)
    {
    case ruBackup: return "backup";
    case ruWipe: return "wipe";
    case ruReadBenchmark: return "read benchmark";
    }
    return "?";
}

// The disk sequence of the loop device's disk now.
uint64_t sequenceOf(const std::string& node)
{
    uint64_t sequence = 0;
    std::ifstream("/sys/block/" + std::filesystem::path(node).filename().string() + "/diskseq") >> sequence;
    return sequence;
}

// A sysfs attribute's first line (sysfs files claim a page whatever they hold).
std::string attribute(const std::string& path)
{
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

class MediumWatchLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason({"losetup"}); !reason.empty())
            GTEST_SKIP() << reason;
    }

    // Queues the run on the disk; a backup writes into `images`.
    static Operation* queue(LoopWorker& worker, ERun run, KIVDevice* disk, const std::string& images)
    {
        switch (run)
        {
        case ruBackup:
        {
            auto* backup = worker.add<OperationBackup>(disk);
            backup->fileName = images + "/backup.img";
            return backup;
        }
        case ruWipe: return worker.add<OperationWipe>(disk);
        case ruReadBenchmark:
        {
            auto* read = worker.add<OperationBenchmarkSequentialRead>(disk);
            read->maxMB = static_cast<int32_t>(deviceBytes / mebibyte);
            return read;
        }
        }
        return nullptr;
    }

    // Failed for the change of the medium at `node`, stopped before its end,
    // and no image, whole or begun.
    static void expectStoppedForTheChange(const Operation& operation, const std::string& node, uint64_t moved,
                                          const std::string& images)
    {
        const OperationStatus status = operation.getStatus();
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(status.changedNode, node);
        EXPECT_EQ(status.replacedNode, "");
        EXPECT_LT(moved, deviceBytes) << "the run stopped";
        EXPECT_EQ(folderEntries(images), std::vector<std::string>{}) << "no image, whole or begun";
    }

    TestSupport::TempDir FDir;
};

// The kernel answers a new disk sequence after a few transfers and nothing
// else about the disk changes: only the sequence tells, as for a card
// changed in a reader. Each run stops there.
TEST_F(MediumWatchLive, ANewDiskSequenceAloneStopsTheRun)
{
    constexpr int transfersBefore = 3;
    for (const ERun run : {ruBackup, ruWipe, ruReadBenchmark})
    {
        SCOPED_TRACE(nameOf(run));
        const std::string backing = FDir.file("disk.img");
        writeFile(backing, patternBytes(deviceBytes, 3));
        const std::string images = FDir.file(std::string("images ") + nameOf(run));
        std::filesystem::create_directories(images);
        TestSupport::LoopDevice loop(backing);
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        const std::optional<uint64_t> chosen = Devices::Linux::diskSequenceOf(disk->getIdentifier());
        ASSERT_TRUE(chosen) << disk->getIdentifier();
        Operation* operation = queue(worker, run, disk, images);
        ASSERT_NE(operation, nullptr);

        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        io.ownNode(loop.path());
        std::atomic<int> transfers{0};
        std::atomic<bool> answered{false};
        io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.path != loop.path())
                return RecordingDeviceIo::passOn;
            if (call.event == RecordingDeviceIo::evRead || call.event == RecordingDeviceIo::evWrite)
                ++transfers;
            if (call.event != RecordingDeviceIo::evIoctl || call.flags != static_cast<int>(BLKGETDISKSEQ) ||
                transfers.load() < transfersBefore)
                return RecordingDeviceIo::passOn;
            *static_cast<uint64_t*>(call.output) = *chosen + 1;
            answered = true;
            return RecordingDeviceIo::filledIn;
        };
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        ASSERT_TRUE(answered) << "nothing asked for the sequence after the first transfers";
        uint64_t moved = 0;
        for (const RecordingDeviceIo::Event& call : io.FEvents)
            if ((call.event == RecordingDeviceIo::evRead || call.event == RecordingDeviceIo::evWrite) &&
                call.path == loop.path())
                moved += call.size;
        expectStoppedForTheChange(*operation, loop.path(), moved, images);
        EXPECT_EQ(sequenceOf(loop.path()), *chosen) << "the disk itself stayed";
    }
}

// A loop device over two regions of a file, limited to the first, whose
// size limit is lifted at a third of the run: its sequence, file and offset
// stay, and the first region reads as before; only the limit tells that the
// device is no longer the one chosen.
TEST_F(MediumWatchLive, ASizeLimitChangedAloneStopsTheRun)
{
    for (const ERun run : {ruBackup, ruWipe, ruReadBenchmark})
    {
        SCOPED_TRACE(nameOf(run));
        const std::string backing = FDir.file("two regions.img");
        writeFile(backing, patternBytes(2 * deviceBytes, 5));
        const std::string images = FDir.file(std::string("images ") + nameOf(run));
        std::filesystem::create_directories(images);
        TestSupport::LoopDevice loop(backing, "--sizelimit " + std::to_string(deviceBytes));
        ASSERT_TRUE(loop.available()) << loop.reason();
        LoopWorker worker;
        KIVDevice* disk = worker.device(loop.path(), Devices::dcPhysical);
        ASSERT_NE(disk, nullptr);
        ASSERT_EQ(disk->getBlockCount() * disk->getBlockSize(), deviceBytes);
        Operation* operation = queue(worker, run, disk, images);
        ASSERT_NE(operation, nullptr);
        const uint64_t sequence = sequenceOf(loop.path());
        const std::string loopFolder =
            "/sys/block/" + std::filesystem::path(loop.path()).filename().string() + "/loop/";
        const std::string file = attribute(loopFolder + "backing_file");
        ASSERT_EQ(attribute(loopFolder + "sizelimit"), std::to_string(deviceBytes));

        MediumChanger io(MediumChanger::afterByte(loop.path(), deviceBytes / 3), [&] {
            std::string why;
            const bool changed = loop.changeSizeLimit(0, why);
            EXPECT_TRUE(changed) << why;
            return changed;
        });
        io.ownNode(loop.path());
        {
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        ASSERT_TRUE(io.changed());
        EXPECT_EQ(sequenceOf(loop.path()), sequence);
        EXPECT_EQ(attribute(loopFolder + "backing_file"), file);
        EXPECT_EQ(attribute(loopFolder + "offset"), "0");
        EXPECT_EQ(attribute(loopFolder + "sizelimit"), "0");
        expectStoppedForTheChange(*operation, loop.path(), io.bytesMoved(loop.path()), images);
    }
}

// A format whose node holds another disk once its formatter has ended (the
// seam answers a new sequence from then on) is not done: the file system
// went wherever the node led. With the disk still there it completes.
TEST_F(MediumWatchLive, AFormatChecksTheMediumAfterItsFormatter)
{
    TestSupport::TempDir fakes;
    const std::string ran = fakes.file("ran");
    const std::string program = fakes.file("mkfs.fat");
    std::ofstream(program) << "#!/bin/sh\ntouch " << TestSupport::shellQuoted(ran) << "\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    for (const bool changed : {false, true})
    {
        SCOPED_TRACE(changed ? "another medium after the formatter" : "the same medium");
        std::filesystem::remove(ran);
        PartitionedLoop disk(FDir.file("disk.img"), patternedLayout());
        ASSERT_TRUE(disk.available()) << disk.reason();
        LoopWorker worker;
        KIVDevice* volume = worker.device(disk.partition(1), Devices::dcLogical);
        ASSERT_NE(volume, nullptr);
        auto* format = worker.add<OperationFormat>(volume);
        format->programFolders = {fakes.path()};
        const std::optional<uint64_t> chosen = Devices::Linux::diskSequenceOf(format->getDeviceIdentifier());
        ASSERT_TRUE(chosen) << format->getDeviceIdentifier();

        RecordingDeviceIo io(RecordingDeviceIo::beKernel);
        std::atomic<bool> answered{false};
        io.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (!changed || call.path != disk.partition(1) || call.event != RecordingDeviceIo::evIoctl ||
                call.flags != static_cast<int>(BLKGETDISKSEQ) || !std::filesystem::exists(ran))
                return RecordingDeviceIo::passOn;
            *static_cast<uint64_t*>(call.output) = *chosen + 1;
            answered = true;
            return RecordingDeviceIo::filledIn;
        };
        {
            const char* system = std::getenv("PATH");
            const TestSupport::ScopedEnvironment path("PATH", fakes.path() + ":" + (system ? system : ""));
            const Platform::ScopedDeviceIo seam(io);
            ASSERT_TRUE(worker.run());
        }
        ASSERT_TRUE(std::filesystem::exists(ran)) << "the formatter ran";
        const OperationStatus status = format->getStatus();
        if (changed)
        {
            EXPECT_TRUE(answered) << "nothing asked for the sequence after the formatter";
            EXPECT_EQ(status.state, osFailed);
            EXPECT_EQ(status.result, ErrorCodes::resNotReady) << ErrorCodes::resultName(status.result);
            EXPECT_EQ(status.changedNode, disk.partition(1));
        }
        else
        {
            EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
            EXPECT_EQ(status.changedNode, "");
        }
        EXPECT_TRUE(io.FOpen.empty()) << "descriptors left open after the run";
    }
}

} // namespace

} // namespace MediumWatchTests
