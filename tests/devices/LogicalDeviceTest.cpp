/*
 * Checks how a logical device reports a volume when its facts come from a fake sysfs tree, a mount
 * table, image files as device nodes and, in one test, a device simulator. A test first puts
 * disks, partitions and mounts in place, then builds the device from its discovery record and
 * compares the getters. Sizes and type come from sysfs, label and serial from the node's contents,
 * and free space from statvfs on the mount point, so a test can remove one source and see what the
 * device still knows. Mount points are ordinary folders in the test's temporary directory, which
 * makes the free space that of the host's own file system.
 */
#include "core/BlockIO.h"
#include "core/ObjectDescriber.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/LogicalDeviceImpl.h"
#include "devices/Linux/VolumeSerial.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/DiscoveryFixtures.h"
#include "tests/support/DiskImages.h"
#include "tests/support/SysfsParents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Devices;
using Devices::Linux::LogicalDeviceImpl;
using TestSupport::disk;
using TestSupport::FakeSysfs;
namespace SysfsParents = TestSupport::SysfsParents;

namespace
{

const std::string sataDeviceOne = SysfsParents::sataDevice(1);

// The NTFS volume serial lies in the boot sector at 0x48, eight bytes little-endian.
std::string ntfsSerialOf(const std::string& image)
{
    std::ifstream in(image, std::ios::binary);
    in.seekg(0x48);
    unsigned char bytes[8] = {};
    in.read(reinterpret_cast<char*>(bytes), 8);
    // Only the low half of the serial is shown: bytes CD AB 34 12 give 0x1234ABCD and the text
    // "1234:ABCD". The fourth byte is cast before its shift because as a plain int a value of 0x80
    // or more would reach the sign bit. The array starts as zeros, so a failed read yields
    // "0000:0000" and not random text.
    const uint32_t low = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", low >> 16, low & 0xFFFF);
    return text;
}

// Adds two shortcuts to the fake machine, whose folder, sysfs tree and discovery context (FDir,
// FSys, FContext) the tests use directly.
class LogicalDevices : public TestSupport::FakeMachineTest
{
protected:
    // Builds the device from the record the discovery context gives for this name, so the disk or
    // partition has to be added to the tree first. The manager is null, and the physical
    // identifiers are handed over as given, without being matched against any disk.
    std::unique_ptr<LogicalDeviceImpl> volume(const std::string& name, std::vector<std::string> physical = {})
    {
        return std::make_unique<LogicalDeviceImpl>(nullptr, FContext, record(icVolume, name), std::move(physical));
    }

    // The folder must really exist wherever a test expects free space, because statvfs is called
    // on it. Nothing is mounted there; only the fake mount table says so.
    std::string mountFolder(const std::string& name)
    {
        const std::string folder = FDir.file(name);
        std::filesystem::create_directories(folder);
        return folder;
    }
};

} // namespace

TEST(VolumeSerial, FormsOfTheFileSystems)
{
    struct Case
    {
        const char* type;
        const char* uuid;
        const char* serial;
    };
    // The dash form of vfat and exfat becomes upper case with a colon. An NTFS id gives its last
    // eight digits, the low half that ntfsSerialOf reads from the boot sector; a long UUID gives
    // its first eight. Ids of the wrong length, such as "12-34" or seven NTFS digits, and empty
    // ones give an empty serial instead of a partial one.
    const Case cases[] = {
        {"vfat", "1234-ABCD", "1234:ABCD"},
        {"exfat", "5e2f-07c1", "5E2F:07C1"},
        {"ntfs", "0123456789ABCDEF", "89AB:CDEF"},
        {"ext4", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "0A1B:2C3D"},
        {"btrfs", "9c1d4f8e-0000-4000-8000-000000000001", "9C1D:4F8E"},
        {"vfat", "12-34", ""},
        {"ext4", "", ""},
        {"ntfs", "ABCDEF1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Devices::Linux::volumeSerialFromUuid(c.type, c.uuid), c.serial) << c.type << " " << c.uuid;
}

// No mount table entry is made here, so label, serial and formatted state can only come from the
// images behind the nodes.
TEST_F(LogicalDevices, LabelSerialAndFormattedStateFromTheVolumeItself)
{
    if (!TestSupport::haveProgram("mkfs.vfat") || !TestSupport::haveProgram("mkfs.ext4") ||
        !TestSupport::haveProgram("mkfs.ntfs"))
        GTEST_SKIP() << "mkfs.vfat, mkfs.ext4 or mkfs.ntfs missing (scripts/install-deps installs them)";
    // The partitions lie end to end, in 512-byte sectors: 2048 + 32768 = 34816, then 67584, then
    // 100352. The last one ends at 133120, well inside the disk's 262144. Each is 16 MiB, and sda4
    // is left unformatted on purpose as the negative case.
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 32768)
        .addPartition("sda", "sda2", 2, 8, 2, 34816, 32768)
        .addPartition("sda", "sda3", 3, 8, 3, 67584, 32768)
        .addPartition("sda", "sda4", 4, 8, 4, 100352, 32768);
    ASSERT_TRUE(TestSupport::formatVfat(FSys.nodeOf("sda1"), "KIVFAT", "1234ABCD"));
    ASSERT_TRUE(TestSupport::formatExt4(FSys.nodeOf("sda2"), "kiv-ext4", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    // No serial is passed for NTFS, unlike the two calls above, so the expected value is read back
    // from the finished image below. Formatting has to come before the cases are set up.
    ASSERT_TRUE(TestSupport::formatNtfs(FSys.nodeOf("sda3"), "KIV NTFS"));

    struct Case
    {
        const char* name;
        bool formatted;
        std::string label;
        std::string serial;
    };
    const Case cases[] = {
        {"sda1", true, "KIVFAT", "1234:ABCD"},
        {"sda2", true, "kiv-ext4", "0A1B:2C3D"},
        {"sda3", true, "KIV NTFS", ntfsSerialOf(FSys.nodeOf("sda3"))},
        {"sda4", false, "", ""},
    };
    for (const Case& c : cases)
    {
        const auto device = volume(c.name);
        EXPECT_EQ(device->isFormatted(), c.formatted) << c.name;
        EXPECT_EQ(device->getVolumeLabel(), c.label) << c.name;
        EXPECT_EQ(device->getVolumeSerial(), c.serial) << c.name;
        // Read whether mounted or not; free space only when mounted.
        EXPECT_EQ(device->getMountPointCount(), 0u) << c.name;
        EXPECT_EQ(device->getFreeBlockCount(), 0u) << c.name;
        EXPECT_TRUE(device->isReady()) << c.name;
        EXPECT_EQ(device->getDeviceType(), ldtFixedDisk) << c.name;
        EXPECT_EQ(device->getBlockSize(), 512u) << c.name;
        EXPECT_EQ(device->getBlockCount(), 32768u) << c.name;
    }
}

TEST_F(LogicalDevices, IdentityPathsAndIndexedAccessors)
{
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144)).addPartition("sda", "sda1", 1, 8, 1, 2048, 32768);
    const std::string mnt = mountFolder("mnt");
    // Both lines carry device number 8:1, which ties them to sda1, and their order is the order of
    // the mount point indexes. The "-second" folder is never created; the path is listed all the
    // same.
    FSys.setMountTable("20 1 8:1 / " + mnt + " rw - ext4 /dev/sda1 rw\n"
                       "21 1 8:1 / " + mnt + "-second rw - ext4 /dev/sda1 rw\n");
    // "PD:other" matches no disk in the tree, which shows that the identifiers are kept as passed
    // in.
    const auto device = volume("sda1", {"PD:" + sataDeviceOne + "/block/sda", "PD:other"});

    EXPECT_STREQ(device->getIdentifier(), ("LD:" + sataDeviceOne + "/block/sda/sda1").c_str());
    EXPECT_EQ(device->getUniquePath(), FSys.nodeOf("sda1"));
    EXPECT_STREQ(device->getPropertyIdentifier(), "");
    EXPECT_EQ(device->getDeviceClass(), dcLogical);
    EXPECT_EQ(device->getDeviceManager(), nullptr);
    EXPECT_TRUE(device->isHardwareDevice());
    EXPECT_EQ(device->getOptimalBlockCount(), 0u);

    ASSERT_EQ(device->getMountPointCount(), 2u);
    EXPECT_EQ(device->getMountPoint(0), mnt);
    EXPECT_EQ(device->getMountPoint(1), mnt + "-second");
    EXPECT_EQ(device->getMountPoint(2), nullptr);
    // The largest index guards the bounds check against arithmetic such as index + 1, which would
    // wrap to 0 and let it through.
    EXPECT_EQ(device->getMountPoint(UINT32_MAX), nullptr);

    ASSERT_EQ(device->getAliasCount(), 1u);
    EXPECT_STREQ(device->getAlias(0), "8:1");
    EXPECT_EQ(device->getAlias(1), nullptr);

    ASSERT_EQ(device->getPhysicalDeviceCount(), 2u);
    EXPECT_STREQ(device->getPhysicalDeviceIdentifier(1), "PD:other");
    EXPECT_EQ(device->getPhysicalDeviceIdentifier(2), nullptr);

    // The description must name the enumeration values and give each list its length, so a field
    // that is dropped or renamed shows up here.
    const std::string text = Log::describeToString(*device);
    for (const char* field : {"DeviceClass=dcLogical", "DeviceType=ldtFixedDisk", "Ready=", "VolumeSerial=",
                              "FreeReservedBlockCount=", "MountPoints=[(list:2)", "Aliases=[(list:1) 8:1]",
                              "PhysicalDevices=[(list:2)"})
        EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
}

TEST_F(LogicalDevices, FreeSpaceOfAMountedVolumeAndUsedNeverBelowZero)
{
    // A 1 MiB volume "mounted" on a folder of a far larger file system: the
    // file system reports more free space than the partition holds.
    FakeSysfs::Disk huge = disk("sda", sataDeviceOne, 8, 0, 1ull << 41);
    // The disk claims 2^41 sectors, which is 1 PiB, so no image file is made for it. The same goes
    // for sda2 with its 2^40 sectors, where the last argument is false.
    huge.withNode = false;
    FSys.addDisk(huge)
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 2048)
        .addPartition("sda", "sda2", 2, 8, 2, 4096, 1ull << 40, false);
    const std::string mnt = mountFolder("mnt");
    struct statvfs before{};
    ASSERT_EQ(statvfs(mnt.c_str(), &before), 0);
    // sda1 holds 2048 sectors, or 1 MiB. Asking for more than 2 MiB of real free space leaves a
    // margin, so the free count still exceeds the partition if other programs write meanwhile.
    ASSERT_GT(static_cast<uint64_t>(before.f_bfree) * before.f_frsize, 2 * 1024 * 1024u)
        << "the temporary folder's file system is too full for this test";

    FSys.setMountTable("20 1 8:1 / " + mnt + " rw - ext4 /dev/sda1 rw\n");
    const auto small = volume("sda1");
    ASSERT_TRUE(small->isReady());
    EXPECT_EQ(small->getBlockCount(), 2048u);
    EXPECT_GT(small->getFreeBlockCount(), small->getBlockCount());
    // A plain subtraction of free from all would wrap around to a huge unsigned number here, so
    // the count has to stop at 0.
    EXPECT_EQ(small->getUsedBlockCount(), 0u);

    // The other way round: used + free = all.
    FSys.setMountTable("21 1 8:2 / " + mnt + " rw - ext4 /dev/sda2 rw\n");
    // An empty file stands in as the node so that the open succeeds. It has no length to offer,
    // and the block count of 2^40 checked below is the one from sysfs.
    FSys.setFile("/dev/sda2", "");
    const auto large = volume("sda2");
    ASSERT_TRUE(large->isReady());
    EXPECT_EQ(large->getBlockCount(), 1ull << 40);
    EXPECT_GT(large->getFreeBlockCount(), 0u);
    EXPECT_GT(large->getUsedBlockCount(), 0u);
    EXPECT_EQ(large->getUsedBlockCount() + large->getFreeBlockCount(), large->getBlockCount());
    // statvfs counts in units of f_frsize, the device in 512-byte blocks. With 1000 blocks free,
    // 900 of them available to ordinary users and 4096-byte units, the reserve is 100 * 4096 / 512
    // = 800. The difference can be compared exactly, although the free count itself may move,
    // because an ordinary write normally lowers both numbers alike.
    const uint64_t reserved = (static_cast<uint64_t>(before.f_bfree) - before.f_bavail) * before.f_frsize / 512;
    EXPECT_EQ(large->getFreeReservedBlockCount(), reserved);
}

TEST_F(LogicalDevices, EveryMemberOfAMultiDeviceFileSystemShowsItsMount)
{
    // The mount's device number names sdb only; its source names both. The
    // members are told apart by their device numbers, not by the node names
    // of the source: "/dev/pool-b" is a link to sdc's node.
    FSys.addDisk(disk("sdb", SysfsParents::sataDevice(2), 8, 16, 65536))
        .addDisk(disk("sdc", SysfsParents::sataDevice(3), 8, 32, 131072));
    // The link makes a comparison of names fail for sdc: only following it to the node and its
    // number 8:32 finds the member.
    FSys.link("/dev/pool-b", "/dev/sdc");
    const std::string mnt = mountFolder("pool");
    FSys.setMountTable("20 1 8:16 / " + mnt + " rw - bcachefs /dev/sdb:/dev/pool-b rw\n");
    // The rescan begins after the disks, the link and the mount table are in place, and before any
    // member is built.
    FContext.beginRescan();
    struct statvfs status{};
    ASSERT_EQ(statvfs(mnt.c_str(), &status), 0);

    std::vector<uint64_t> freeCounts;
    for (const char* name : {"sdb", "sdc"})
    {
        const auto member = volume(name);
        ASSERT_EQ(member->getMountPointCount(), 1u) << name;
        EXPECT_EQ(member->getMountPoint(0), mnt) << name;
        ASSERT_TRUE(member->isReady()) << name;
        freeCounts.push_back(member->getFreeBlockCount());
    }
    // The free space of the one mount, whole, on each member (other tests
    // write to the same file system meanwhile: nearly equal).
    const double mountFree = static_cast<double>(static_cast<uint64_t>(status.f_bfree) * status.f_frsize / 512);
    // The tolerance is 5 percent plus 64 blocks: with 1,000,000 blocks free, 50,064 either way.
    // The fixed part keeps some room when hardly anything is free. The count is not cut to the
    // member's own size, which for sdb is just 65536 blocks.
    for (const uint64_t freeCount : freeCounts)
        EXPECT_NEAR(static_cast<double>(freeCount), mountFree, mountFree * 0.05 + 64);
}

TEST_F(LogicalDevices, FreeSpaceOfAVanishedMountPointIsZero)
{
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144)).addPartition("sda", "sda1", 1, 8, 1, 2048, 32768);
    // "gone" is only named, never created, so statvfs on it fails with error 2.
    FSys.setMountTable("20 1 8:1 / " + FDir.file("gone") + " rw - ext4 /dev/sda1 rw\n");
    TestSupport::ScopedLogCapture capture;
    const auto device = volume("sda1");
    EXPECT_TRUE(device->isReady());
    EXPECT_EQ(device->getFreeBlockCount(), 0u);
    // With no free count to subtract, the used count is 0 too, not the full 32768 blocks. The
    // volume stays ready because its size does not depend on the mount.
    EXPECT_EQ(device->getUsedBlockCount(), 0u);
    EXPECT_FALSE(device->isFormatted());
    EXPECT_TRUE(capture.contains("GDFSE " + FSys.nodeOf("sda1") + ": 2 (No such file or directory)"));
}

TEST_F(LogicalDevices, ContainsPathsOnItsFileSystem)
{
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 32768)
        .addPartition("sda", "sda2", 2, 8, 2, 34816, 32768);
    const std::string mnt = mountFolder("mnt");
    FSys.setMountTable("20 1 8:1 / " + mnt + " rw - ext4 /dev/sda1 rw\n");
    const auto mounted = volume("sda1");
    const auto unmounted = volume("sda2");

    struct Case
    {
        const char* path;
        bool onMounted;
    };
    // The cases keep bare pointers, so these strings need names that outlive the loop; temporaries
    // would leave the pointers dangling. Nothing under the mount folder exists along this path, so
    // a path must count as contained before its file has been created.
    const std::string below = mnt + "/no/such/folder/file.bin";
    const std::string slashed = mnt + "/";
    const Case cases[] = {
        {mnt.c_str(), true}, {below.c_str(), true}, {slashed.c_str(), true},
        {"/proc/self", false}, {"", false},          {nullptr, false},
    };
    for (const Case& c : cases)
    {
        const char* shown = c.path ? c.path : "(null)";
        EXPECT_EQ(mounted->containsPath(c.path), c.onMounted) << shown;
        // The unmounted volume must refuse every path, including those its neighbour on the same
        // disk accepts.
        EXPECT_FALSE(unmounted->containsPath(c.path)) << shown;
    }
}

TEST_F(LogicalDevices, TypeFromSysfsMountedOrNot)
{
    FakeSysfs::Disk stick = disk("sdb", sataDeviceOne, 8, 16, 65536);
    // The flag is set on the whole disk, while the case below asks for the partition sdb1, which
    // has to take it over from its parent.
    stick.removable = true;
    FakeSysfs::Disk fourK = disk("sdc", SysfsParents::sataDevice(2), 8, 32, 65536);
    fourK.logicalBlockSize = 4096;
    FakeSysfs::Disk drive = disk("sr0", SysfsParents::sataDevice(3), 11, 0, 1000);
    drive.logicalBlockSize = 2048;
    FSys.addDisk(stick)
        .addPartition("sdb", "sdb1", 1, 8, 17, 2048, 8192)
        .addDisk(fourK)
        .addPartition("sdc", "sdc1", 1, 8, 33, 2048, 8192)
        .addDisk(drive)
        .addDisk(disk("fd0", SysfsParents::floppyDrive(), 2, 0, 2880))
        .addDisk(disk("dm-0", "", 253, 0, 8192));

    struct Case
    {
        const char* name;
        ELogicalDeviceType type;
        uint32_t blockSize;
        uint64_t blockCount;
        bool readOnly;
    };
    // Sysfs counts sectors of 512 bytes whatever the logical block size, so counts are converted:
    // sdc1 has 8192 * 512 / 4096 = 1024 blocks, and sr0 has 1000 * 512 / 2048 = 250. The optical
    // drive is read-only without any write-protect flag being set here.
    const Case cases[] = {
        {"sdb1", ldtRemovableDisk, 512, 8192, false}, {"sdc1", ldtFixedDisk, 4096, 1024, false},
        {"sr0", ldtCDDVD, 2048, 250, true},           {"fd0", ldtFloppy, 512, 2880, false},
        {"dm-0", ldtFixedDisk, 512, 8192, false},
    };
    for (const Case& c : cases)
    {
        const auto device = volume(c.name);
        EXPECT_EQ(device->getDeviceType(), c.type) << c.name;
        EXPECT_TRUE(device->isReady()) << c.name;
        EXPECT_EQ(device->getBlockSize(), c.blockSize) << c.name;
        EXPECT_EQ(device->getBlockCount(), c.blockCount) << c.name;
        EXPECT_EQ(device->isReadOnly(), c.readOnly) << c.name;
    }
}

TEST_F(LogicalDevices, EmptyOpticalDriveIsNotReadyWithoutAWarning)
{
    // A size of 0 sectors is how the drive shows that it holds no disc. The node exists and can be
    // opened, so the unique path is still filled in below.
    FSys.addDisk(disk("sr0", SysfsParents::sataDevice(3), 11, 0, 0));
    TestSupport::ScopedLogCapture capture;
    const auto device = volume("sr0");
    EXPECT_EQ(device->getDeviceType(), ldtCDDVD);
    EXPECT_FALSE(device->isReady());
    EXPECT_TRUE(device->isReadOnly());
    EXPECT_EQ(device->getBlockSize(), 0u);
    EXPECT_EQ(device->getBlockCount(), 0u);
    EXPECT_STREQ(device->getVolumeLabel(), "");
    EXPECT_STREQ(device->getVolumeSerial(), "");
    EXPECT_FALSE(device->isFormatted());
    EXPECT_EQ(device->getUniquePath(), FSys.nodeOf("sr0"));
    // An empty drive is a normal state, so log lines are allowed as long as they rank below a
    // warning.
    for (const auto& line : capture.lines())
        EXPECT_LT(line.level, Log::levWarning) << line.message;

    // A disc arrives.
    FSys.setFile("/sys" + SysfsParents::sataDevice(3) + "/block/sr0/size", "4000\n");
    // The same object has to take up the new size; nothing is rebuilt. The type and the read-only
    // state stay as they were.
    device->refresh();
    EXPECT_TRUE(device->isReady());
    EXPECT_TRUE(device->isReadOnly());
    EXPECT_EQ(device->getBlockCount(), 4000u);
}

TEST_F(LogicalDevices, WriteProtectedVolumeIsReadOnly)
{
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144)).addPartition("sda", "sda1", 1, 8, 1, 2048, 32768);
    // Only the partition is flagged, not the disk. The node itself is an ordinary writable file,
    // so the refusal to write must follow from this flag.
    FSys.setFile("/sys" + sataDeviceOne + "/block/sda/sda1/ro", "1\n");
    const auto device = volume("sda1");
    EXPECT_TRUE(device->isReady());
    EXPECT_TRUE(device->isReadOnly());
    EXPECT_TRUE(device->hasReadAccess());
    EXPECT_FALSE(device->hasWriteAccess());
    // Starts as null so that the last check can tell that a refused request hands out no object.
    Utils::BlockWriter* writer = nullptr;
    EXPECT_EQ(device->createBlockWriter(&writer), ErrorCodes::resReadOnly);
    EXPECT_EQ(writer, nullptr);
}

TEST_F(LogicalDevices, MissingNodeLeavesTheVolumeUnclassified)
{
    // The final false leaves out the node while sysfs still lists the partition. The identifier is
    // therefore known, but the path, type and readiness are not, and the device falls back to
    // read-only.
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144)).addPartition("sda", "sda1", 1, 8, 1, 2048, 32768, false);
    TestSupport::ScopedLogCapture capture;
    const auto device = volume("sda1");
    EXPECT_STREQ(device->getIdentifier(), ("LD:" + sataDeviceOne + "/block/sda/sda1").c_str());
    EXPECT_STREQ(device->getUniquePath(), "");
    EXPECT_FALSE(device->isReady());
    EXPECT_TRUE(device->isReadOnly());
    EXPECT_FALSE(device->hasReadAccess());
    EXPECT_EQ(device->getDeviceType(), ldtUnknown);
    EXPECT_TRUE(capture.contains("CreateFile(" + FSys.nodeOf("sda1") + "): 2 (No such file or directory)"));
}

TEST_F(LogicalDevices, RecordWithoutVolumePathGivesAnEmptyDevice)
{
    // The record is filled by hand because the helper would supply a volume path. With none, even
    // the identifier stays empty, though the instance path is set, and "/" is not claimed as
    // contained.
    DeviceInfo info;
    info.FInstanceID = "/devices/virtual/block/nothing";
    info.FSysPath = info.FInstanceID;
    const LogicalDeviceImpl device(nullptr, FContext, info, {});
    EXPECT_STREQ(device.getIdentifier(), "");
    EXPECT_STREQ(device.getUniquePath(), "");
    EXPECT_FALSE(device.isReady());
    EXPECT_TRUE(device.isReadOnly());
    EXPECT_FALSE(device.containsPath("/"));
}

TEST_F(LogicalDevices, BlockReadersAndWritersWorkOnTheNode)
{
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 64)
        .addPartition("sda", "sda2", 2, 8, 2, 4096, 64, false);
    const auto device = volume("sda1");
    ASSERT_FALSE(device->isReadOnly());

    std::vector<uint8_t> written(512 * 2);
    // Neighbouring bytes differ (3, 10, 17 and so on), so data that comes back shifted by a byte
    // would not match.
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 7 + 3);
    Utils::BlockWriter* writer = nullptr;
    ASSERT_EQ(device->createBlockWriter(&writer), ErrorCodes::resOK);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->blockSize(), 512u);
    EXPECT_EQ(writer->blockCount(), 64u);
    // The volume has 64 blocks, numbered 0 to 63. Two blocks from 62 end exactly at the limit,
    // while two from 63 would need block 64 and are refused.
    EXPECT_EQ(writer->write(62, 2, written.data()), ErrorCodes::resOK);
    EXPECT_EQ(writer->write(63, 2, written.data()), ErrorCodes::resOutOfBounds);
    // The caller owns the writer and the reader and deletes them. The writer goes before the
    // reader is made, so the data must have reached the node by then.
    delete writer;

    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(device->createBlockReader(&reader), ErrorCodes::resOK);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> read(written.size());
    EXPECT_EQ(reader->read(62, 2, read.data()), ErrorCodes::resOK);
    EXPECT_EQ(read, written);
    EXPECT_EQ(reader->optimalBlockCount(), 0u);
    delete reader;

    // No node: the open's error, and nothing made.
    const auto missing = volume("sda2");
    // The pointer still holds the address of the deleted reader; without this reset the null check
    // after the failed call would prove nothing.
    reader = nullptr;
    EXPECT_EQ(missing->createBlockReader(&reader), ErrorCodes::resNotFound);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(device->createBlockReader(nullptr), ErrorCodes::resInvalidParameter);
}

TEST_F(LogicalDevices, AccessIsProbedThroughTheDeviceSeam)
{
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 32768)
        .addPartition("sda", "sda2", 2, 8, 2, 34816, 32768)
        .addPartition("sda", "sda3", 3, 8, 3, 67584, 32768);
    // The simulated nodes must be registered before the volumes are built, because access is
    // probed when a volume is set up or asked about it.
    TestSupport::DeviceSimulator simulator;
    // sda1 refuses opens for writing; sda2 has no medium; sda3 is locked
    // away even from root.
    TestSupport::SimulatedDevice refusing = TestSupport::SimulatedDevice::virtioDisk();
    refusing.readOnly = true;
    simulator.add(FSys.nodeOf("sda1"), refusing);
    TestSupport::SimulatedDevice empty = TestSupport::SimulatedDevice::virtioDisk();
    empty.openError = ENOMEDIUM;
    simulator.add(FSys.nodeOf("sda2"), empty);
    TestSupport::SimulatedDevice locked = TestSupport::SimulatedDevice::virtioDisk();
    locked.openError = EPERM;
    simulator.add(FSys.nodeOf("sda3"), locked);

    const auto readOnly = volume("sda1");
    EXPECT_TRUE(readOnly->hasReadAccess());
    EXPECT_FALSE(readOnly->hasWriteAccess());
    // The refusal keeps the error of the failed open: here that of the attempt to write, although
    // reading works; for sda3 that of an open that fails altogether.
    EXPECT_EQ(readOnly->getAccessRefusal(), EACCES);
    const auto lockedAway = volume("sda3");
    EXPECT_FALSE(lockedAway->hasReadAccess());
    EXPECT_EQ(lockedAway->getAccessRefusal(), EPERM);
    EXPECT_TRUE(readOnly->isReady()); // sizes from sysfs when the node has none to give
    EXPECT_EQ(readOnly->getBlockCount(), 32768u);

    TestSupport::ScopedLogCapture capture;
    const auto noMedium = volume("sda2");
    EXPECT_FALSE(noMedium->hasReadAccess());
    // A missing medium makes the volume not ready although sysfs gives it 32768 sectors, whereas
    // the refusal to write on sda1 leaves it ready.
    EXPECT_FALSE(noMedium->isReady());
    EXPECT_STREQ(noMedium->getUniquePath(), "");
    EXPECT_TRUE(capture.contains("CreateFile(" + FSys.nodeOf("sda2") + "): " + std::to_string(ENOMEDIUM)));
    // All three volumes are still alive at this point, so a device must not keep its node open
    // between calls.
    EXPECT_EQ(simulator.openDescriptors(), 0u);
}

TEST_F(LogicalDevices, WithoutPrivilegesAMountedVolumeStillShowsItsFileSystem)
{
    if (!TestSupport::haveProgram("mkfs.ext4"))
        GTEST_SKIP() << "mkfs.ext4 missing (scripts/install-deps installs it)";
    FSys.addDisk(disk("sda", sataDeviceOne, 8, 0, 262144))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 32768)
        .addPartition("sda", "sda2", 2, 8, 2, 34816, 32768);
    ASSERT_TRUE(TestSupport::formatExt4(FSys.nodeOf("sda1"), "kivmounted", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    ASSERT_TRUE(TestSupport::formatExt4(FSys.nodeOf("sda2"), "kivloose", "1a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    const std::string mounted = mountFolder("mnt");
    FSys.setMountTable("30 1 8:1 / " + mounted + " rw - ext4 /dev/sda1 rw\n");
    // The nodes belong to root and nobody else may open them; the tree is
    // open to everybody, as sysfs is.
    for (const char* node : {"sda", "sda1", "sda2"})
        ASSERT_EQ(::chmod(FSys.nodeOf(node).c_str(), 0600), 0);
    // Without search permission on the top folder, the unprivileged child could not reach the tree
    // at all.
    ASSERT_EQ(::chmod(FDir.path().c_str(), 0755), 0);

    // 0: as expected; 1: the mounted volume; 2: the other one; 3: privileges kept.
    auto check = [&]() -> int {
        // Returns a code instead of using test assertions, because failures recorded in a forked
        // child would not reach the parent. The label is empty because it would have to be read
        // from the closed node; the mount alone shows that the volume is formatted and how much is
        // free.
        const auto inUse = volume("sda1");
        if (inUse->hasReadAccess() || !inUse->isReady() || !inUse->isFormatted() ||
            std::string(inUse->getVolumeLabel()) != "" || inUse->getFreeBlockCount() == 0)
            return 1;
        // This volume is just as formatted as the other, but with neither a readable node nor a
        // mount nothing reveals it. Its size still comes from sysfs, so it is ready.
        const auto loose = volume("sda2");
        if (loose->hasReadAccess() || !loose->isReady() || loose->isFormatted())
            return 2;
        return 0;
    };
    if (::geteuid() != 0)
    {
        EXPECT_EQ(check(), 0);
        return;
    }
    // Root is given up in a child process because setting all three user ids cannot be undone, and
    // the remaining tests still need the parent's rights.
    const pid_t child = ::fork();
    if (child == 0)
    {
        const uid_t nobody = 65534;
        // The order matters: groups first, then the group ids, the user ids last, since a process
        // that is no longer root may not change its groups. Real, effective and saved ids are all
        // set, which leaves no way back.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(3);
        // The child is a copy of the whole test program: a throw must not
        // carry it on into the other tests as nobody.
        int code = 4;
        // Code 4 remains if check() throws. Leaving through _exit also skips the destructors, so
        // the child does not delete the temporary folder the parent is still using.
        try
        {
            code = check();
        }
        catch (...)
        {
        }
        ::_exit(code);
    }
    int status = 0;
    // Only the parent gets here; a negative value means that fork failed and there is no child to
    // wait for.
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal has to
    // be caught first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the mounted volume, 2: the unmounted one, 3: could not drop root, 4: the tree could not be read";
}
