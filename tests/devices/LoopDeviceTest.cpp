// Discovery on a real block device: a loop device over a partitioned image
// with an ext4 partition mounted in a temporary folder and a FAT partition
// left unmounted. Needs root; skips itself otherwise.

#include "core/BlockIO.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/LogicalDeviceImpl.h"

#include "tests/support/DiscoveryFixtures.h"
#include "tests/support/DiskImages.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/PartitionedLoop.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Devices;
using Devices::Linux::DeviceEnumerator;
using Devices::Linux::DiscoveryContext;
using Devices::Linux::LogicalDeviceImpl;
using TestSupport::recordOf;
using TestSupport::shellQuoted;

namespace
{

// In sectors of 512 bytes: 16 MiB of ext4, then the rest of 64 MiB, FAT.
constexpr uint64_t firstStart = TestSupport::PartitionedLoop::firstStart / 512;
// Sectors, not bytes: the 16 MiB of the first partition make 16777216 / 512 = 32768. The tests
// compare these numbers directly with block counts and multiply them by 512 again where a
// DeviceSection holds bytes.
constexpr uint64_t firstSize = TestSupport::PartitionedLoop::firstSize / 512;
constexpr uint64_t secondStart = TestSupport::PartitionedLoop::secondStart / 512;
constexpr uint64_t secondSize = TestSupport::PartitionedLoop::secondSize / 512;

// Each test gets a freshly partitioned image on its own loop device, with p1 mounted and p2 only
// formatted. The teardown order matters: TearDown unmounts first, then the members are destroyed
// in reverse order, so FDisk goes before FDir, the folder that holds its image.
class LoopDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty reason means that the test can run. GTEST_SKIP returns from SetUp and keeps the
        // test body from running, but TearDown is still called.
        const std::string reason =
            TestSupport::loopSkipReason({"losetup", "sfdisk", "partx", "mkfs.ext4", "mkfs.vfat", "mount", "umount"});
        if (!reason.empty())
            GTEST_SKIP() << reason;

        FDisk = std::make_unique<TestSupport::PartitionedLoop>(FDir.file("disk.img"));
        ASSERT_TRUE(FDisk->available()) << FDisk->reason();
        FLoop = FDisk->disk();
        FName = FDisk->name();

        // The checks rely on these literals. A serial is expected as 32 bits in upper case, split
        // by a colon: the first eight digits of the ext4 UUID, 6a1b2c3d, become "6A1B:2C3D", and
        // the FAT volume ID 2468ACE0 becomes "2468:ACE0".
        ASSERT_TRUE(TestSupport::formatExt4(FLoop + "p1", "kivloop", "6a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        ASSERT_TRUE(TestSupport::formatVfat(FLoop + "p2", "KIVLOOP", "2468ACE0"));
        FMountPoint = FDir.file("mnt");
        std::filesystem::create_directories(FMountPoint);
        ASSERT_EQ(TestSupport::runQuietly("mount -t ext4 " + shellQuoted(FLoop + "p1") + " " + shellQuoted(FMountPoint)),
                  0);
        // Set only after the mount succeeded, since TearDown also runs when SetUp was skipped or
        // failed an assertion halfway.
        FMounted = true;
    }

    void TearDown() override
    {
        // A mounted file system keeps the loop device busy, so this has to come before FDisk and
        // FDir are destroyed.
        if (FMounted)
            TestSupport::runQuietly("umount " + shellQuoted(FMountPoint));
    }

    // Declared first and so destroyed last: both the image behind FDisk and the mount point lie in
    // this folder.
    TestSupport::TempDir FDir;
    std::unique_ptr<TestSupport::PartitionedLoop> FDisk;
    std::string FLoop; // "/dev/loopN"
    std::string FName; // "loopN"
    std::string FMountPoint;
    bool FMounted = false;
};

} // namespace

TEST_F(LoopDevice, VolumesOfAPartitionedLoopDevice)
{
    DiscoveryContext context;
    // The choice is made before beginRescan, and both enumerators below are built on this one
    // context.
    context.setIncludeLoopDevices(true);
    context.beginRescan();
    const DeviceEnumerator disks(icDisk, context);
    const DeviceEnumerator volumes(icVolume, context);

    const DeviceInfo* disk = recordOf(disks, FName);
    ASSERT_NE(disk, nullptr) << FName;
    // The path is the one below "/sys", without that prefix.
    EXPECT_EQ(disk->FSysPath, "/devices/virtual/block/" + FName);
    // The kernel numbers the loop disk and its partitions alike.
    std::string sequence;
    // The kernel gives a new diskseq to each disk that appears, so a reused name such as loop3 can
    // be told from its predecessor. With sequence 57 the expected ID is
    // "/devices/virtual/block/loop3@57".
    std::getline(std::ifstream("/sys/block/" + FName + "/diskseq"), sequence);
    EXPECT_EQ(disk->FInstanceID, disk->FSysPath + "@" + sequence);
    EXPECT_EQ(disk->FEnumeratorName, "loop");
    EXPECT_EQ(disk->FDiskDIPaths, std::set<std::string>{FLoop});
    EXPECT_TRUE(disk->FVolumeDIPaths.empty());
    // The fallback avoids indexing an empty vector; the comparison with two expected sections then
    // fails and reports it. The number itself is checked against the device node further down.
    const int32_t number = disk->FSections.empty() ? -1 : disk->FSections[0].DiskNumber;
    EXPECT_EQ(disk->FSections, (std::vector<DeviceSection>{{number, firstStart * 512, firstSize * 512},
                                                           {number, secondStart * 512, secondSize * 512}}));
    struct stat info{};
    ASSERT_EQ(::stat(FLoop.c_str(), &info), 0);
    // The disk number packs the device number with the minor in the low 20 bits. For a node 7:3
    // this is 7 * 1048576 + 3 = 7340035.
    EXPECT_EQ(number, static_cast<int32_t>((major(info.st_rdev) << 20) | minor(info.st_rdev)));

    const DeviceInfo* ext4 = recordOf(volumes, FName + "p1");
    const DeviceInfo* fat = recordOf(volumes, FName + "p2");
    ASSERT_NE(ext4, nullptr);
    ASSERT_NE(fat, nullptr);
    EXPECT_EQ(ext4->FSections, (std::vector<DeviceSection>{{number, firstStart * 512, firstSize * 512}}));
    EXPECT_EQ(fat->FSections, (std::vector<DeviceSection>{{number, secondStart * 512, secondSize * 512}}));
    EXPECT_EQ(ext4->FParentID, disk->FInstanceID);
    EXPECT_EQ(ext4->FInstanceID, disk->FSysPath + "/" + FName + "p1@" + sequence);

    // Built by hand from the enumerator's record, with no device manager involved. The list names
    // the disk that the volume lies on, as "PD:" plus its instance ID.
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
    // statvfs counts in units of f_frsize, the volume in blocks of 512 bytes: 10000 free units of
    // 1024 bytes are 20000 blocks. The cast comes first so that the product is formed in 64 bits.
    EXPECT_EQ(mounted.getFreeBlockCount(), static_cast<uint64_t>(space.f_bfree) * space.f_frsize / 512);
    // f_bfree counts all free units and f_bavail those open to ordinary users, so the difference
    // is what is kept for root. With 10000 free and 9200 available, units of 1024 bytes give 800 *
    // 2 = 1600 blocks.
    EXPECT_EQ(mounted.getFreeReservedBlockCount(),
              static_cast<uint64_t>(space.f_bfree - space.f_bavail) * space.f_frsize / 512);
    EXPECT_GT(mounted.getUsedBlockCount(), 0u);
    // Used and free add up to the whole partition, not to the smaller total that the file system
    // reports, so its own metadata counts as used. That is why even an empty ext4 has a used count
    // above zero.
    EXPECT_EQ(mounted.getUsedBlockCount() + mounted.getFreeBlockCount(), firstSize);
    // mkfs.ext4 creates lost+found, so this path exists. The next one does not, and still counts
    // as contained because it would lie below the mount point. FDir itself is the folder around
    // the mount point and belongs to another file system.
    EXPECT_TRUE(mounted.containsPath((FMountPoint + "/lost+found").c_str()));
    EXPECT_TRUE(mounted.containsPath((FMountPoint + "/not/yet/there").c_str()));
    EXPECT_FALSE(mounted.containsPath(FDir.path().c_str()));

    // The device reads as the volume: the ext4 superblock's magic 0xEF53 lies
    // 56 bytes into byte 1024, the third 512-byte block.
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(mounted.createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> block(512);
    // The arguments are first block, number of blocks and buffer: block 2 starts at 2 * 512 =
    // 1024. The magic is stored little-endian, so 0x53 comes before 0xEF.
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
    // Zero does not mean full here: the partition was just formatted, but without a mount no free
    // space is reported. Label and serial are available all the same.
    EXPECT_EQ(unmounted.getFreeBlockCount(), 0u);
    EXPECT_FALSE(unmounted.containsPath((FMountPoint + "/lost+found").c_str()));
}

TEST_F(LoopDevice, LeftOutUnlessAskedFor)
{
    DiscoveryContext context;
    // Set explicitly, so the test does not depend on the default. The devices exist just as in the
    // test above, where the same names are found.
    context.setIncludeLoopDevices(false);
    context.beginRescan();
    EXPECT_EQ(recordOf(DeviceEnumerator(icDisk, context), FName), nullptr);
    // The partition has to disappear along with its disk, not stay behind as a volume without a
    // parent.
    EXPECT_EQ(recordOf(DeviceEnumerator(icVolume, context), FName + "p1"), nullptr);
}

TEST_F(LoopDevice, RescanListsTheLoopDisksWithTheirVolumes)
{
    // A second disk: ext4 on the whole of a disk with 4096-byte sectors. The
    // first bytes, which ext4 leaves alone, are written before the disk is
    // attached, so that nothing read them into a cache before.
    const std::string wholeImage = FDir.file("whole.img");
    TestSupport::makeImage(wholeImage, 32 * 1024 * 1024);
    // -F lets mkfs work on a regular file without asking. The block size matches the sector size
    // with which the image is attached below.
    ASSERT_EQ(TestSupport::runQuietly("mkfs.ext4 -q -F -b 4096 -L kivwhole -U 7c2d3e4f-5061-4728-8394-a5b6c7d8e9f0 " +
                                      shellQuoted(wholeImage)),
              0);
    std::vector<uint8_t> pattern(512);
    // The bytes run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255, index 37 gives 6.
    // Blank image data therefore cannot pass for the pattern.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    {
        // Opening with both in and out keeps the contents; out alone would truncate the image. The
        // enclosing block closes the file, and so flushes it, before the loop device is attached.
        std::fstream image(wholeImage, std::ios::binary | std::ios::in | std::ios::out);
        image.write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size()));
        ASSERT_TRUE(image.good());
    }
    // The qualified name is needed because the fixture is called LoopDevice too. Being local, this
    // device is destroyed before TearDown and before the folder with its image.
    TestSupport::LoopDevice whole(wholeImage, "--sector-size 4096");
    ASSERT_TRUE(whole.available()) << whole.reason();
    // Cuts off the five characters of "/dev/", so "/dev/loop8" becomes "loop8".
    const std::string wholeName = whole.path().substr(5);

    // The rescan sees a tree that holds this test's two disks and nothing
    // else of the machine, so that it never opens anybody else's device.
    const std::string machine = FDir.file("machine");
    TestSupport::FakeSysfs tree(machine);
    // The mount table is mirrored as well, since the volume checks below expect p1 to be found
    // mounted.
    tree.mirrorBlockDevice(FName).mirrorBlockDevice(wholeName).mirrorMountTable();
    Devices::Linux::DeviceManagerImpl manager{Platform::SysRoot(machine)};
    manager.setIncludeLoopDevices(true);
    ASSERT_EQ(manager.rescanDevices(), ErrorCodes::resOK);

    const std::string partitioned = "PD:/devices/virtual/block/" + FName;
    const std::string wholeDisk = "PD:/devices/virtual/block/" + wholeName;
    const std::string ext4 = "LD:/devices/virtual/block/" + FName + "/" + FName + "p1";
    const std::string fat = "LD:/devices/virtual/block/" + FName + "/" + FName + "p2";
    // A file system on the whole disk shares the sysfs path of that disk; only the prefix, LD
    // instead of PD, tells the two identifiers apart.
    const std::string wholeVolume = "LD:/devices/virtual/block/" + wholeName;
    ASSERT_EQ(manager.getPhysicalDeviceCount(), 2u);
    ASSERT_EQ(manager.getLogicalDeviceCount(), 3u);

    struct DiskCase
    {
        // The references point at strings that live until the end of the test, so they must not be
        // bound to temporaries.
        const std::string& identifier;
        const std::string& name;
        uint32_t blockSize;
        uint64_t blockCount;
        std::vector<std::string> volumes;
    };
    // The counts follow from image size and sector size: 64 MiB / 512 = 131072 blocks and 32 MiB /
    // 4096 = 8192 blocks.
    const DiskCase disks[] = {
        {partitioned, FName, 512, 64 * 1024 * 1024 / 512, {ext4, fat}},
        {wholeDisk, wholeName, 4096, 32 * 1024 * 1024 / 4096, {wholeVolume}},
    };
    for (const DiskCase& c : disks)
    {
        const PhysicalDevice* disk = manager.findPhysicalDevice(c.identifier.c_str());
        ASSERT_NE(disk, nullptr) << c.name;
        // Device paths carry the root of the mirrored tree in front, whereas the mount point
        // checked further down is the plain FMountPoint.
        EXPECT_EQ(disk->getUniquePath(), machine + "/dev/" + c.name);
        EXPECT_EQ(disk->getDeviceType(), pdtFixedDisk) << c.name;
        EXPECT_EQ(disk->getBusType(), btLoopback) << c.name;
        EXPECT_TRUE(disk->isDevicePresent()) << c.name;
        EXPECT_TRUE(disk->isReady()) << c.name;
        EXPECT_TRUE(disk->hasReadAccess()) << c.name;
        EXPECT_TRUE(disk->hasWriteAccess()) << c.name;
        EXPECT_FALSE(disk->isReadOnly()) << c.name;
        EXPECT_EQ(disk->getBlockSize(), c.blockSize) << c.name;
        EXPECT_EQ(disk->getBlockCount(), c.blockCount) << c.name;
        std::vector<std::string> volumes;
        for (uint32_t i = 0; i < disk->getLogicalDeviceCount(); ++i)
            volumes.push_back(disk->getLogicalDeviceIdentifier(i));
        // Vectors compare element by element, so this also fixes the order: p1 before p2.
        EXPECT_EQ(volumes, c.volumes) << c.name;
    }

    struct VolumeCase
    {
        const std::string& identifier;
        const std::string& disk;
        uint32_t blockSize;
        uint64_t blockCount;
        const char* label;
        const char* serial;
        bool mounted;
    };
    const VolumeCase volumes[] = {
        {ext4, partitioned, 512, firstSize, "kivloop", "6A1B:2C3D", true},
        {fat, partitioned, 512, secondSize, "KIVLOOP", "2468:ACE0", false},
        {wholeVolume, wholeDisk, 4096, 32 * 1024 * 1024 / 4096, "kivwhole", "7C2D:3E4F", false},
    };
    for (const VolumeCase& c : volumes)
    {
        const LogicalDevice* volume = manager.findLogicalDevice(c.identifier.c_str());
        ASSERT_NE(volume, nullptr) << c.identifier;
        ASSERT_EQ(volume->getPhysicalDeviceCount(), 1u) << c.identifier;
        EXPECT_EQ(volume->getPhysicalDeviceIdentifier(0), c.disk) << c.identifier;
        EXPECT_TRUE(volume->isReady()) << c.identifier;
        EXPECT_EQ(volume->getDeviceType(), ldtFixedDisk) << c.identifier;
        EXPECT_EQ(volume->getBlockSize(), c.blockSize) << c.identifier;
        EXPECT_EQ(volume->getBlockCount(), c.blockCount) << c.identifier;
        EXPECT_TRUE(volume->isFormatted()) << c.identifier;
        EXPECT_STREQ(volume->getVolumeLabel(), c.label) << c.identifier;
        EXPECT_STREQ(volume->getVolumeSerial(), c.serial) << c.identifier;
        EXPECT_EQ(volume->getMountPointCount(), c.mounted ? 1u : 0u) << c.identifier;
        if (!c.mounted)
        {
            EXPECT_EQ(volume->getFreeBlockCount(), 0u) << c.identifier;
        }
    }
    const LogicalDevice* mounted = manager.findLogicalDevice(ext4.c_str());
    ASSERT_EQ(mounted->getMountPointCount(), 1u);
    EXPECT_EQ(mounted->getMountPoint(0), FMountPoint);
    struct statvfs space{};
    ASSERT_EQ(::statvfs(FMountPoint.c_str(), &space), 0);
    EXPECT_EQ(mounted->getFreeBlockCount(), static_cast<uint64_t>(space.f_bfree) * space.f_frsize / 512);
    EXPECT_EQ(mounted->getUsedBlockCount() + mounted->getFreeBlockCount(), firstSize);
    // A disk contains the paths of the volumes on it: lost+found lies on p1, so the partitioned
    // disk claims it and the other disk does not.
    EXPECT_TRUE(manager.findPhysicalDevice(partitioned.c_str())->containsPath((FMountPoint + "/lost+found").c_str()));
    EXPECT_FALSE(manager.findPhysicalDevice(wholeDisk.c_str())->containsPath((FMountPoint + "/lost+found").c_str()));

    // A reader of the whole disk reads what was written into its image.
    PhysicalDevice* disk = manager.findPhysicalDevice(wholeDisk.c_str());
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(disk->createBlockReader(&reader), ErrorCodes::resOK);
    // One block of this disk is 4096 bytes, and the buffer must hold all of it although the
    // pattern fills only the first 512.
    std::vector<uint8_t> block(4096);
    EXPECT_EQ(reader->read(0, 1, block.data()), ErrorCodes::resOK);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), block.begin()));
    manager.releaseBlockReader(reader);

    // What a writer puts between the partitions of the other disk reaches its
    // image, and a reader finds it there.
    disk = manager.findPhysicalDevice(partitioned.c_str());
    Utils::BlockWriter* writer = nullptr;
    ASSERT_EQ(disk->createBlockWriter(&writer), ErrorCodes::resOK);
    // Block 1000 starts at byte 1000 * 512 = 512000, and the pattern is exactly one block long.
    // The writer is released before anything is read back.
    EXPECT_EQ(writer->write(1000, 1, pattern.data()), ErrorCodes::resOK);
    manager.releaseBlockWriter(writer);
    reader = nullptr;
    ASSERT_EQ(disk->createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> sector(512);
    EXPECT_EQ(reader->read(1000, 1, sector.data()), ErrorCodes::resOK);
    EXPECT_EQ(sector, pattern);
    manager.releaseBlockReader(reader);
    // Reads the image as an ordinary file, past the device and its reader, at the same byte
    // offset. A short read would leave zeros in the buffer and fail the comparison.
    std::ifstream image(FDir.file("disk.img"), std::ios::binary);
    image.seekg(1000 * 512);
    std::vector<uint8_t> inImage(512);
    image.read(reinterpret_cast<char*>(inImage.data()), static_cast<std::streamsize>(inImage.size()));
    EXPECT_EQ(inImage, pattern);
}
