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

// Each test fills an image file, attaches it as a loop device, runs one wipe through a LoopWorker
// and reads the image back. The result is thus judged by the bytes in the file as well as by the
// status the operation reports. The worker is declared after the loop device, so it is destroyed
// first, while the device is still attached.
class WipeLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason =
            TestSupport::loopSkipReason({"losetup", "sfdisk", "mkfs.ext4", "mount", "umount", "findmnt"});
        // A skip in SetUp also keeps the test body from running, so no test gets as far as
        // attaching a device.
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // Wipes the device and gives its final snapshot.
    static OperationStatus wipe(LoopWorker& worker, KIVDevice* device, WipeMethod method)
    {
        auto* operation = worker.add<OperationWipe>(device);
        // Set before the run, which carries out the chosen method; the status is read only after
        // run has returned.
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
        // Both rounds use the same file name: the loop device goes out of scope at the end of a
        // round, before the next one rewrites the image.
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
        // Must stop the test on a mismatch, as all_of is true for an empty range.
        ASSERT_EQ(after.size(), 3u << 20);
        if (method == wmZero)
            EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](char c) { return c == 0; }));
        else
            EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](char c) { return static_cast<uint8_t>(c) < 128; }));
    }
}

TEST_F(WipeLive, VolumeWipeLeavesTheRestOfTheDiskAsItWas)
{
    PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    const std::string before = readFile(disk.image());
    LoopWorker worker;
    KIVDevice* volume = worker.device(disk.partition(2), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    const OperationStatus status = wipe(worker, volume, wmTwoPassRandom);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    // Two passes over the volume count each of its bytes twice.
    EXPECT_EQ(status.ioByteCount, 2 * PartitionedLoop::secondSize);
    const std::string after = readFile(disk.image());
    const uint64_t begin = PartitionedLoop::secondStart;
    const uint64_t end = begin + PartitionedLoop::secondSize;
    EXPECT_TRUE(outside(after, begin, end) == outside(before, begin, end)) << "bytes outside the volume changed";
    const std::string wiped = after.substr(begin, PartitionedLoop::secondSize);
    // The cast matters where char is signed: 0x80 would be -128 and pass as below 128.
    EXPECT_TRUE(std::all_of(wiped.begin(), wiped.end(), [](char c) { return static_cast<uint8_t>(c) < 128; }));
}

} // namespace
