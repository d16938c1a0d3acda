// Discovery on a real block device: a loop device over a partitioned image
// with an ext4 partition mounted in a temporary folder and a FAT partition
// left unmounted. Needs root; skips itself otherwise.

#include "core/BlockIO.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/LogicalDeviceImpl.h"

#include "tests/support/DiskImages.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace Devices;
using Devices::Linux::DeviceEnumerator;
using Devices::Linux::DiscoveryContext;
using Devices::Linux::LogicalDeviceImpl;
using TestSupport::shellQuoted;

namespace
{

constexpr uint64_t firstStart = 2048;
constexpr uint64_t firstSize = 32768; // 16 MiB of ext4
constexpr uint64_t secondStart = 34816;
constexpr uint64_t secondSize = 96256; // the rest of 64 MiB, FAT

std::string readSysfs(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

const DeviceInfo* recordOf(const DeviceEnumerator& enumerator, const std::string& kernelName)
{
    for (uint32_t i = 0; i < enumerator.getCount(); ++i)
        if (enumerator.getDevice(i)->FPhysicalDeviceObjectName == kernelName)
            return enumerator.getDevice(i);
    return nullptr;
}

class LoopDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to attach and mount a loop device";
        if (!std::filesystem::exists("/dev/loop-control"))
            GTEST_SKIP() << "no loop device support (/dev/loop-control missing)";
        for (const char* program : {"losetup", "sfdisk", "partx", "mkfs.ext4", "mkfs.vfat", "mount", "umount"})
            if (!TestSupport::haveProgram(program))
                GTEST_SKIP() << program << " missing (scripts/install-deps installs it)";

        const std::string image = FDir.file("disk.img");
        TestSupport::makeImage(image, 64 * 1024 * 1024);
        ASSERT_TRUE(TestSupport::partitionImage(
            image, "label: dos\nstart=" + std::to_string(firstStart) + ",size=" + std::to_string(firstSize) +
                       ",type=83\nstart=" + std::to_string(secondStart) + ",size=" + std::to_string(secondSize) +
                       ",type=c\n"));
        int status = 0;
        FLoop = TestSupport::runForOutput("losetup --find --show --partscan " + shellQuoted(image), status);
        ASSERT_EQ(status, 0) << "losetup failed";
        ASSERT_EQ(FLoop.rfind("/dev/loop", 0), 0u) << FLoop;
        FName = FLoop.substr(5);

        // The kernel's own scan may come late or not at all: ask for the partitions.
        if (!waitForPartition(FName + "p2", std::chrono::milliseconds(500)))
            TestSupport::runQuietly("partx -a " + shellQuoted(FLoop));
        ASSERT_TRUE(waitForPartition(FName + "p2", std::chrono::seconds(5))) << "no partitions on " << FLoop;
        for (const char* suffix : {"p1", "p2"})
            ASSERT_TRUE(ensureNode(FName + suffix));

        ASSERT_TRUE(TestSupport::formatExt4(FLoop + "p1", "kivloop", "6a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        ASSERT_TRUE(TestSupport::formatVfat(FLoop + "p2", "KIVLOOP", "2468ACE0"));
        FMountPoint = FDir.file("mnt");
        std::filesystem::create_directories(FMountPoint);
        ASSERT_EQ(TestSupport::runQuietly("mount -t ext4 " + shellQuoted(FLoop + "p1") + " " + shellQuoted(FMountPoint)),
                  0);
        FMounted = true;
    }

    void TearDown() override
    {
        if (FMounted)
            TestSupport::runQuietly("umount " + shellQuoted(FMountPoint));
        for (const std::string& node : FCreatedNodes)
            ::unlink(node.c_str());
        if (!FLoop.empty())
            TestSupport::runQuietly("losetup -d " + shellQuoted(FLoop));
    }

    static bool waitForPartition(const std::string& name, std::chrono::milliseconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;)
        {
            if (std::filesystem::exists("/sys/class/block/" + name + "/partition"))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Without udev or devtmpfs nobody makes the partition nodes: make them
    // from the numbers sysfs gives, and remove them afterwards.
    bool ensureNode(const std::string& name)
    {
        const std::string node = "/dev/" + name;
        if (std::filesystem::exists(node))
            return true;
        const std::string numbers = readSysfs("/sys/class/block/" + name + "/dev");
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2)
            return false;
        if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0)
            return false;
        FCreatedNodes.push_back(node);
        return true;
    }

    TestSupport::TempDir FDir;
    std::string FLoop; // "/dev/loopN"
    std::string FName; // "loopN"
    std::string FMountPoint;
    bool FMounted = false;
    std::vector<std::string> FCreatedNodes;
};

} // namespace

TEST_F(LoopDevice, VolumesOfAPartitionedLoopDevice)
{
    DiscoveryContext context;
    context.setIncludeLoopDevices(true);
    context.buildMountPointMap();
    const DeviceEnumerator disks(icDisk, context);
    const DeviceEnumerator volumes(icVolume, context);

    const DeviceInfo* disk = recordOf(disks, FName);
    ASSERT_NE(disk, nullptr) << FName;
    EXPECT_EQ(disk->FInstanceID, "/devices/virtual/block/" + FName);
    EXPECT_EQ(disk->FEnumeratorName, "loop");
    EXPECT_EQ(disk->FDiskDIPaths, std::set<std::string>{FLoop});
    EXPECT_TRUE(disk->FVolumeDIPaths.empty());
    const int32_t number = disk->FSections.empty() ? -1 : disk->FSections[0].DiskNumber;
    EXPECT_EQ(disk->FSections, (std::vector<DeviceSection>{{number, firstStart * 512, firstSize * 512},
                                                           {number, secondStart * 512, secondSize * 512}}));
    struct stat info{};
    ASSERT_EQ(::stat(FLoop.c_str(), &info), 0);
    EXPECT_EQ(number, static_cast<int32_t>((major(info.st_rdev) << 20) | minor(info.st_rdev)));

    const DeviceInfo* ext4 = recordOf(volumes, FName + "p1");
    const DeviceInfo* fat = recordOf(volumes, FName + "p2");
    ASSERT_NE(ext4, nullptr);
    ASSERT_NE(fat, nullptr);
    EXPECT_EQ(ext4->FSections, (std::vector<DeviceSection>{{number, firstStart * 512, firstSize * 512}}));
    EXPECT_EQ(fat->FSections, (std::vector<DeviceSection>{{number, secondStart * 512, secondSize * 512}}));
    EXPECT_EQ(ext4->FParentID, disk->FInstanceID);

    LogicalDeviceImpl mounted(nullptr, context, *ext4, {"PD:" + disk->FInstanceID});
    EXPECT_EQ(mounted.getUniquePath(), FLoop + "p1");
    EXPECT_TRUE(mounted.isReady());
    EXPECT_TRUE(mounted.hasReadAccess());
    EXPECT_TRUE(mounted.hasWriteAccess());
    EXPECT_FALSE(mounted.isReadOnly());
    EXPECT_EQ(mounted.getDeviceType(), ldtFixedDisk);
    EXPECT_EQ(mounted.getBlockSize(), 512u);
    EXPECT_EQ(mounted.getBlockCount(), firstSize);
    EXPECT_TRUE(mounted.isFormatted());
    EXPECT_STREQ(mounted.getVolumeLabel(), "kivloop");
    EXPECT_STREQ(mounted.getVolumeSerial(), "6A1B:2C3D");
    ASSERT_EQ(mounted.getMountPointCount(), 1u);
    EXPECT_EQ(mounted.getMountPoint(0), FMountPoint);
    struct statvfs space{};
    ASSERT_EQ(::statvfs(FMountPoint.c_str(), &space), 0);
    EXPECT_EQ(mounted.getFreeBlockCount(), static_cast<uint64_t>(space.f_bfree) * space.f_frsize / 512);
    EXPECT_EQ(mounted.getFreeReservedBlockCount(),
              static_cast<uint64_t>(space.f_bfree - space.f_bavail) * space.f_frsize / 512);
    EXPECT_GT(mounted.getUsedBlockCount(), 0u);
    EXPECT_EQ(mounted.getUsedBlockCount() + mounted.getFreeBlockCount(), firstSize);
    EXPECT_TRUE(mounted.containsPath((FMountPoint + "/lost+found").c_str()));
    EXPECT_TRUE(mounted.containsPath((FMountPoint + "/not/yet/there").c_str()));
    EXPECT_FALSE(mounted.containsPath(FDir.path().c_str()));

    // The device reads as the volume: the ext4 superblock's magic 0xEF53 lies
    // 56 bytes into byte 1024, the third 512-byte block.
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(mounted.createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> block(512);
    EXPECT_EQ(reader->read(2, 1, block.data()), ErrorCodes::resOK);
    EXPECT_EQ(block[56], 0x53);
    EXPECT_EQ(block[57], 0xEF);
    delete reader;

    const LogicalDeviceImpl unmounted(nullptr, context, *fat, {"PD:" + disk->FInstanceID});
    EXPECT_TRUE(unmounted.isReady());
    EXPECT_EQ(unmounted.getBlockCount(), secondSize);
    EXPECT_TRUE(unmounted.isFormatted());
    EXPECT_STREQ(unmounted.getVolumeLabel(), "KIVLOOP");
    EXPECT_STREQ(unmounted.getVolumeSerial(), "2468:ACE0");
    EXPECT_EQ(unmounted.getMountPointCount(), 0u);
    EXPECT_EQ(unmounted.getFreeBlockCount(), 0u);
    EXPECT_FALSE(unmounted.containsPath((FMountPoint + "/lost+found").c_str()));
}

TEST_F(LoopDevice, LeftOutUnlessAskedFor)
{
    DiscoveryContext context;
    context.setIncludeLoopDevices(false);
    context.buildMountPointMap();
    EXPECT_EQ(recordOf(DeviceEnumerator(icDisk, context), FName), nullptr);
    EXPECT_EQ(recordOf(DeviceEnumerator(icVolume, context), FName + "p1"), nullptr);
}
