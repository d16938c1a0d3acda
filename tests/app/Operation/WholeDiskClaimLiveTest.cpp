// Writes of a whole disk or a volume that someone else holds, through the
// worker on loop devices: another process's exclusive open, active swap and
// a device-mapper device on the disk or on a partition the device list does
// not know; a partition mounted since the list was made; a mount table that
// cannot be read. Each write is refused before a byte moves, and a read of
// the same device still runs. Needs root; skips otherwise.

#include "platform/SysRoot.h"
#include "tests/app/Operation/WorkerLiveFixture.h"
#include "tests/support/BlockClaimants.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using namespace Operations;
using namespace OperationTests;

constexpr uint64_t smallDiskBytes = 16 * MB;
const char* const smallLayout = "label: dos\nstart=2048,size=8192,type=83\nstart=10240,size=8192,type=83\n";

// Whoever holds the device for the length of a test, and why it cannot.
struct Claim
{
    virtual ~Claim() = default;
    virtual bool holding() const = 0;
    virtual std::string reason() const = 0;
};

template <class Claimant>
struct HeldBy : Claim
{
    template <class... Args>
    explicit HeldBy(Args&&... args) : claimant(std::forward<Args>(args)...)
    {
    }
    bool holding() const override { return claimant.holding(); }
    std::string reason() const override { return claimant.reason(); }
    Claimant claimant;
};

// Byte ranges of an image: offset and length.
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

class WholeDiskClaim : public WorkerLive
{
protected:
    static std::vector<size_t> hashesOf(const std::string& image, const Ranges& ranges)
    {
        std::vector<size_t> hashes;
        for (const auto& [offset, length] : ranges)
            hashes.push_back(hashOf(image, offset, length));
        return hashes;
    }

    // A write run at the middle of the disk, then (in a second run) a read.
    // `kept` are the ranges nobody else writes to meanwhile.
    void expectWriteRefusedAndReadRuns(const std::string& disk, const std::string& image, const Ranges& kept,
                                       ErrorCodes::EResult refusal, const std::string& logText)
    {
        const std::vector<size_t> before = hashesOf(image, kept);
        auto* write = addRun<OperationBenchmarkSequentialWrite>(disk, 0.5f);
        {
            TestSupport::ScopedLogCapture capture;
            run();
            EXPECT_TRUE(capture.contains(logText)) << "the log names why: " << logText;
        }
        expectFailed(write, refusal);
        EXPECT_EQ(FLog.count(RecordingDeviceIo::evWrite), 0);
        EXPECT_EQ(hashesOf(image, kept), before) << "the disk's bytes are unchanged";

        FLog.FEvents.clear();
        auto* read = addRun<OperationBenchmarkSequentialRead>(disk, 0.5f);
        run();
        expectCompleted(read);
    }
};

// A disk someone else holds, with nothing mounted, is not written: the
// kernel's claim on the disk is refused while the disk or any of its
// partitions is held, also a partition the device list does not know.
TEST_F(WholeDiskClaim, ADiskOrPartitionHeldBySomeoneElseIsNotWritten)
{
    struct Case
    {
        const char* name;
        bool onPartition; // else on the whole disk
        std::function<std::unique_ptr<Claim>(const std::string& node)> hold;
        // The bytes the holder leaves alone. The kernel may write a swap area
        // whenever it likes: there only the absence of writes tells.
        Ranges kept;
    };
    const Ranges wholeDisk = {{0, smallDiskBytes}};
    // p2 of smallLayout: from sector 10240 for 8192 sectors.
    const Ranges besideP2 = {{0, 5 * MB}, {9 * MB, smallDiskBytes - 9 * MB}};
    const Case cases[] = {
        {"another process's exclusive open of the disk", false,
         [](const std::string& node) { return std::make_unique<HeldBy<TestSupport::ExclusiveHolder>>(node); },
         wholeDisk},
        {"swap on the disk", false,
         [](const std::string& node) { return std::make_unique<HeldBy<TestSupport::ActiveSwap>>(node); }, {}},
        {"a device-mapper device over the disk", false,
         [](const std::string& node) {
             return std::make_unique<HeldBy<TestSupport::LinearMapping>>(node, smallDiskBytes);
         },
         wholeDisk},
        {"another process's exclusive open of an unlisted partition", true,
         [](const std::string& node) { return std::make_unique<HeldBy<TestSupport::ExclusiveHolder>>(node); },
         wholeDisk},
        {"swap on an unlisted partition", true,
         [](const std::string& node) { return std::make_unique<HeldBy<TestSupport::ActiveSwap>>(node); },
         besideP2},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string disk = "PD:disk" + std::to_string(index++);
        std::string image;
        std::string node;
        if (c.onPartition)
            node = partitionedDisk(image, smallDiskBytes, smallLayout);
        else
        {
            image = FDir.file("disk.img");
            TestSupport::makeImage(image, smallDiskBytes);
            node = attach(image);
        }
        ASSERT_FALSE(node.empty());
        std::unique_ptr<Claim> claim = c.hold(c.onPartition ? node + "p2" : node);
        if (!claim->holding())
        {
            // Printed, not GTEST_SKIP: the other cases still run.
            std::cout << "case not run here: " << c.name << ": " << claim->reason() << "\n";
            claim.reset();
            detachAll();
            continue;
        }
        FDevices.addDisk(disk, node, smallDiskBytes);
        expectWriteRefusedAndReadRuns(disk, image, c.kept, ErrorCodes::resSharingViolation,
                                      "Lock Volume " + node + ": ");
        claim.reset(); // lets go before the loop device is detached
        detachAll();
    }
}

// A partition mounted after the device list was made (the list knows only
// the other one): the fresh look at the mount table before the disk is
// written finds it and says so; the mount stays and nothing is written.
TEST_F(WholeDiskClaim, APartitionMountedSinceTheListWasMadeRefusesTheDiskWrite)
{
    std::string image;
    const std::string node = partitionedDisk(image, smallDiskBytes, smallLayout);
    ASSERT_FALSE(node.empty());
    FDevices.addVolume("LD:p2", node + "p2", 4 * MB);
    FDevices.addDisk("PD:disk", node, smallDiskBytes, {"LD:p2"});
    const std::string mount = mountAt(node + "p1", "mnt");
    // p1 (from 1 MiB for 4 MiB) is the mounted file system's own to write.
    expectWriteRefusedAndReadRuns("PD:disk", image, {{0, MB}, {5 * MB, smallDiskBytes - 5 * MB}},
                                  ErrorCodes::resSharingViolation, node + " or one of its partitions is mounted");
    EXPECT_TRUE(isMountPoint(mount));
}

// A mount table that cannot be read never counts as "nothing mounted": a
// write of a whole disk or of a volume fails before anything is written.
TEST_F(WholeDiskClaim, AnUnreadableMountTableRefusesEveryWrite)
{
    struct Case
    {
        const char* name;
        bool tableIsAFolder; // else missing
        bool volume;         // else a whole disk
    };
    int index = 0;
    for (const Case& c : {Case{"no table, whole disk", false, false}, Case{"a folder, whole disk", true, false},
                          Case{"no table, volume", false, true}})
    {
        SCOPED_TRACE(c.name);
        const std::string device = (c.volume ? "LD:vol" : "PD:disk") + std::to_string(index++);
        // The machine's sysfs and nodes, and a mount table that is missing or
        // a folder.
        const std::string root = FDir.file(std::string("root-") + (c.tableIsAFolder ? "folder" : "missing"));
        std::filesystem::create_directories(root + "/proc/self");
        std::error_code exists;
        std::filesystem::create_directory_symlink("/sys", root + "/sys", exists);
        std::filesystem::create_directory_symlink("/dev", root + "/dev", exists);
        if (c.tableIsAFolder)
            std::filesystem::create_directories(root + "/proc/self/mountinfo");
        const Platform::SysRoot broken(root);
        const Platform::ScopedSystemRoot seam(broken);

        const std::string image = FDir.file("disk.img");
        TestSupport::makeImage(image, smallDiskBytes);
        const std::string node = attach(image);
        ASSERT_FALSE(node.empty());
        if (c.volume)
            FDevices.addVolume(device, node, smallDiskBytes);
        else
            FDevices.addDisk(device, node, smallDiskBytes);
        const size_t before = hashOf(image, 0, smallDiskBytes);
        auto* write = addRun<OperationBenchmarkSequentialWrite>(device, 0.5f);
        TestSupport::ScopedLogCapture capture;
        run();
        expectFailed(write, ErrorCodes::resLockFailed);
        EXPECT_TRUE(capture.contains("mount table " + root + "/proc/self/mountinfo: "));
        EXPECT_EQ(FLog.count(RecordingDeviceIo::evWrite), 0);
        EXPECT_EQ(hashOf(image, 0, smallDiskBytes), before);
        FLoops.clear();
        FLog.FEvents.clear();
    }
}

} // namespace
