/*
 * Checks which block devices are listed for each interface class and what each device record says,
 * using sysfs trees built in a temporary directory. The builder functions fill a FakeSysfs with
 * disks, partitions, mapped volumes and a mount table; the table test runs an enumerator over each
 * tree and compares names in order. The DeviceRecords tests reuse the same builders but look up
 * one node at a time and check its paths, parent, transport and sections. Starts and sizes in the
 * trees count 512-byte units, while the sections expected from them are in bytes. A tree must be
 * complete before the first lookup reads it. The last test covers the environment variable that
 * lets loop devices in.
 */
#include "core/ObjectDescriber.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DiscoveryContext.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DiscoveryFixtures.h"
#include "tests/support/DiskImages.h"
#include "tests/support/SysfsParents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Devices;
using Devices::Linux::DeviceEnumerator;
using Devices::Linux::DiscoveryContext;
using TestSupport::disk;
using TestSupport::diskNumber;
using TestSupport::FakeSysfs;
namespace SysfsParents = TestSupport::SysfsParents;

namespace
{

// The number given to sataDevice shows up again in the records: sda on sataDevice(1) is expected
// to have parent address 0, and sr0 on sataDevice(3) address 2. Changing a number here changes
// those expectations.
const std::string sataHost0 = SysfsParents::sataDevice(1);
const std::string sataHost1 = SysfsParents::sataDevice(2);
const std::string opticalHost = SysfsParents::sataDevice(3);
const std::string virtioDisk = SysfsParents::virtioDevice(2);

// Keeps the enumerator's own order, so the comparisons below test the sorting as well as the
// selection.
std::vector<std::string> namesOf(const DeviceEnumerator& enumerator)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < enumerator.getCount(); ++i)
        names.push_back(enumerator.getDevice(i)->FPhysicalDeviceObjectName);
    return names;
}

// sda1 covers units 2048 to 206847 and sda2 starts right behind it, at 2048 + 204800 = 206848.
// Tests below rely on the two touching without overlapping.
void sataDiskWithTwoPartitions(FakeSysfs& sys)
{
    sys.addDisk(disk("sda", sataHost0, 8, 0, 2000000))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 204800)
        .addPartition("sda", "sda2", 2, 8, 2, 206848, 1000000);
}

// A DOS disk whose second primary entry is an extended container holding
// two logical drives; the container shows in sysfs as a two-unit stub.
void extendedPartitions(FakeSysfs& sys, const std::string& name, uint32_t minor)
{
    // The container "2" is two units long at 18432, whatever room its logical drives take. Drive 5
    // ends at 20480 + 8192 = 28672, and drive 6 runs from 30720 to 65536, the end of the disk.
    sys.addDisk(disk(name, sataHost1, 8, minor, 65536))
        .addPartition(name, name + "1", 1, 8, minor + 1, 2048, 16384)
        .addPartition(name, name + "2", 2, 8, minor + 2, 18432, 2)
        .addPartition(name, name + "5", 5, 8, minor + 5, 20480, 8192)
        .addPartition(name, name + "6", 6, 8, minor + 6, 30720, 34816);
}

// Here the container can be recognised by its type in the partition table, which has to be written
// after addDisk has made the node. An ASSERT in a builder leaves only the builder, and the test
// goes on with an incomplete tree.
void extendedWithPartitionTable(FakeSysfs& sys)
{
    extendedPartitions(sys, "sdc", 32);
    // The lines without a size run to the end of the space open to them, so the last drive gets
    // 65536 - 30720 = 34816 units, the size sysfs shows for partition 6.
    ASSERT_TRUE(TestSupport::partitionImage(sys.nodeOf("sdc"), "label: dos\nstart=2048,size=16384,type=83\n"
                                                               "start=18432,type=5\n"
                                                               "start=20480,size=8192,type=83\n"
                                                               "start=30720,type=c\n"));
}

// The same layout on a disk without a device node: no table can be read, so the size of two units
// is all that marks sdd2 as the container.
void extendedWithoutReadableTable(FakeSysfs& sys)
{
    FakeSysfs::Disk noNode = disk("sdd", sataHost1, 8, 48, 65536);
    noNode.withNode = false;
    sys.addDisk(noNode)
        .addPartition("sdd", "sdd1", 1, 8, 49, 2048, 16384)
        .addPartition("sdd", "sdd2", 2, 8, 50, 18432, 2)
        .addPartition("sdd", "sdd5", 5, 8, 53, 20480, 8192)
        .addPartition("sdd", "sdd6", 6, 8, 54, 30720, 34816);
}

// Three unpartitioned disks that differ in why they count as a volume or not: vdb holds a file
// system, vdc holds nothing, and vdd is known only from the mount table, where 252:48 are its
// device numbers.
void wholeDisks(FakeSysfs& sys)
{
    sys.addDisk(disk("vdb", virtioDisk, 252, 16, 32768))
        .addDisk(disk("vdc", SysfsParents::virtioDevice(3), 252, 32, 32768))
        .addDisk(disk("vdd", SysfsParents::virtioDevice(4), 252, 48, 32768));
    ASSERT_TRUE(TestSupport::formatExt4(sys.nodeOf("vdb"), "whole", "11111111-2222-3333-4444-555555555555"));
    // vdc is blank; vdd is blank as far as a probe can tell but mounted.
    sys.setMountTable("30 1 252:48 / /srv rw - xfs /dev/vdd rw\n");
}

// Both drives are named sr and differ in the type file: 5 puts sr0 among the CD-ROM drives and 4
// puts sr1 among the write-once ones. sr0 has size 0 and must be listed all the same.
void opticalDrives(FakeSysfs& sys)
{
    sys.addDisk(disk("sr0", opticalHost, 11, 0, 0))
        .setFile("/sys" + opticalHost + "/type", "5\n")
        .addDisk(disk("sr1", SysfsParents::sataDevice(4), 11, 1, 1000))
        .setFile("/sys" + SysfsParents::sataDevice(4) + "/type", "4\n");
}

// sda is the only disk here that is listed by default. The RAM disks and the hidden NVMe path stay
// out in every case, while loop0 and its partition come in when loop devices are asked for.
void excludedDisks(FakeSysfs& sys)
{
    sataDiskWithTwoPartitions(sys);
    sys.addDisk(disk("ram0", "", 1, 0, 8192)).addDisk(disk("zram0", "", 254, 0, 8192));
    FakeSysfs::Disk hidden = disk("nvme0c0n1", SysfsParents::nvmeController(0), 259, 0, 8192);
    hidden.hidden = true;
    sys.addDisk(hidden).addDisk(disk("loop0", "", 7, 0, 65536)).addPartition("loop0", "loop0p1", 1, 259, 8, 2048, 4096);
}

// Attached (to an image, to an empty file) and unattached loop devices.
void loopDevices(FakeSysfs& sys)
{
    // A loop device with either a size or a backing file counts as attached. loop2 has size 0 but
    // names a file and is listed; loop1 has neither and is not.
    sys.addDisk(disk("loop0", "", 7, 0, 65536))
        .setFile("/sys/devices/virtual/block/loop0/loop/backing_file", "/images/a.img\n")
        .addDisk(disk("loop1", "", 7, 1, 0))
        .addDisk(disk("loop2", "", 7, 2, 0))
        .setFile("/sys/devices/virtual/block/loop2/loop/backing_file", "/images/empty.img\n");
}

// More than nine partitions: by name "sda10" would come before "sda2".
void tenPartitions(FakeSysfs& sys)
{
    sys.addDisk(disk("sda", sataHost0, 8, 0, 1 << 20))
        .addDisk(disk("nvme0n1", SysfsParents::nvmeController(0), 259, 0, 1 << 20));
    // Added in the order 10, 2, 1, so that neither the order of creation nor the order of names
    // gives the expected list.
    for (const int32_t number : {10, 2, 1})
    {
        // Partition 1 starts at 6144, 2 at 10240 and 10 at 43008. Each is 4096 units long, so they
        // do not overlap and their order on the disk is that of their numbers.
        const uint64_t start = 2048 + static_cast<uint64_t>(number) * 4096;
        sys.addPartition("sda", "sda" + std::to_string(number), number, 8, static_cast<uint32_t>(number), start, 4096)
            .addPartition("nvme0n1", "nvme0n1p" + std::to_string(number), number, 259,
                          static_cast<uint32_t>(number), start, 4096);
    }
}

// dm-0 joins sda2 and the whole of sdb, hence its size of 1000000 + 4096 units; md0 has the size
// of sda1, its only member. The disks below them stay listed as disks.
void floppyAndMappedVolumes(FakeSysfs& sys)
{
    sataDiskWithTwoPartitions(sys);
    sys.addDisk(disk("sdb", sataHost1, 8, 16, 4096))
        .addDisk(disk("fd0", SysfsParents::floppyDrive(), 2, 0, 2880))
        .addDisk(disk("dm-0", "", 253, 0, 1004096))
        .addSlave("dm-0", "sda2")
        .addSlave("dm-0", "sdb")
        .addDisk(disk("md0", "", 9, 0, 204800))
        .addSlave("md0", "sda1");
}

// One row of the listing test: build a tree, ask for one class, compare the names in order.
// Several rows share a builder, so that one tree is checked under several classes.
struct TopologyCase
{
    const char* name;
    std::function<void(FakeSysfs&)> build;
    // Passed to the context before the scan; the trees with loop devices leave them out when it is
    // false.
    bool includeLoop;
    EInterfaceClass interfaceClass;
    std::vector<std::string> expected;
    // Set for builders that call sfdisk or mkfs.ext4. Without the tools the row fails, but the
    // rows after it still run.
    bool needsTools;
};

} // namespace

TEST(DeviceEnumerator, ListsTheNodesOfEachInterfaceClass)
{
    // Both programs are required for each marked row, even though a builder uses only one of them.
    const bool haveTools = TestSupport::haveProgram("sfdisk") && TestSupport::haveProgram("mkfs.ext4");
    const std::vector<TopologyCase> cases = {
        {"two partitions: disk", sataDiskWithTwoPartitions, false, icDisk, {"sda"}, false},
        {"two partitions: volumes", sataDiskWithTwoPartitions, false, icVolume, {"sda1", "sda2"}, false},
        {"two partitions: no optical drive", sataDiskWithTwoPartitions, false, icCDROM, {}, false},
        {"extended by table: disk", extendedWithPartitionTable, false, icDisk, {"sdc"}, true},
        {"extended by table: volumes", extendedWithPartitionTable, false, icVolume, {"sdc1", "sdc5", "sdc6"}, true},
        {"extended by size: volumes", extendedWithoutReadableTable, false, icVolume, {"sdd1", "sdd5", "sdd6"}, false},
        {"whole disks: disks", wholeDisks, false, icDisk, {"vdb", "vdc", "vdd"}, true},
        {"whole disks: volumes", wholeDisks, false, icVolume, {"vdb", "vdd"}, true},
        {"optical: CD-ROM", opticalDrives, false, icCDROM, {"sr0"}, false},
        {"optical: write-once", opticalDrives, false, icWriteOnceDisk, {"sr1"}, false},
        {"optical: media are volumes", opticalDrives, false, icVolume, {"sr0", "sr1"}, false},
        {"optical: not disks", opticalDrives, false, icDisk, {}, false},
        {"excluded: disks", excludedDisks, false, icDisk, {"sda"}, false},
        {"excluded: volumes", excludedDisks, false, icVolume, {"sda1", "sda2"}, false},
        {"loop asked for: disks", excludedDisks, true, icDisk, {"loop0", "sda"}, false},
        {"loop asked for: volumes", excludedDisks, true, icVolume, {"loop0p1", "sda1", "sda2"}, false},
        {"loop devices: attached ones are disks", loopDevices, true, icDisk, {"loop0", "loop2"}, false},
        {"partitions in the disk's order", tenPartitions, false, icVolume,
         {"nvme0n1p1", "nvme0n1p2", "nvme0n1p10", "sda1", "sda2", "sda10"}, false},
        {"floppy", floppyAndMappedVolumes, false, icFloppy, {"fd0"}, false},
        {"floppy, mapped: disks", floppyAndMappedVolumes, false, icDisk, {"sda", "sdb"}, false},
        {"floppy, mapped: volumes", floppyAndMappedVolumes, false, icVolume, {"dm-0", "fd0", "md0", "sda1", "sda2"},
         false},
        {"nothing is a hidden volume", floppyAndMappedVolumes, false, icHiddenVolume, {}, false},
    };
    for (const TopologyCase& c : cases)
    {
        if (c.needsTools && !haveTools)
        {
            // A failure and not a skip: the other rows go on, yet a machine without the tools
            // cannot pass this test unnoticed.
            ADD_FAILURE() << c.name << ": sfdisk or mkfs.ext4 missing (scripts/install-deps installs them)";
            continue;
        }
        // A new directory for each row, because several builders use the same names, such as sda
        // and loop0, with different contents.
        TestSupport::TempDir dir;
        FakeSysfs sys(dir.path());
        c.build(sys);
        DiscoveryContext context{Platform::SysRoot(dir.path())};
        context.setIncludeLoopDevices(c.includeLoop);
        // The tree is complete and the loop setting made by now, so the scan that begins here
        // works from both.
        context.beginRescan();
        const DeviceEnumerator enumerator(c.interfaceClass, context);
        EXPECT_EQ(namesOf(enumerator), c.expected) << c.name;
        // A node may belong to several classes, as sr0 is both a CD-ROM drive and a volume, so its
        // record must carry the class that was asked for.
        for (uint32_t i = 0; i < enumerator.getCount(); ++i)
            EXPECT_EQ(enumerator.getDevice(i)->FGUID, c.interfaceClass) << c.name;
        // The count itself is the first index past the end and must give null, even for an empty
        // list.
        EXPECT_EQ(enumerator.getDevice(enumerator.getCount()), nullptr) << c.name;
    }
}

using DeviceRecords = TestSupport::FakeMachineTest;

TEST_F(DeviceRecords, DiskAndPartitionsOfASataDisk)
{
    sataDiskWithTwoPartitions(FSys);
    // Only the last part of the link's target, "sd", is expected as the driver name.
    FSys.link("/sys" + sataHost0 + "/driver", "/sys/bus/scsi/drivers/sd");

    const DeviceInfo& sda = record(icDisk, "sda");
    EXPECT_EQ(sda.FInstanceID, sataHost0 + "/block/sda");
    EXPECT_EQ(sda.FDiskDIPaths, std::set<std::string>{FSys.nodeOf("sda")});
    EXPECT_TRUE(sda.FVolumeDIPaths.empty());
    EXPECT_EQ(sda.pathToExamine(), FSys.nodeOf("sda"));
    // A disk's sections are its partitions, not its full extent: the 2048 units in front of sda1
    // and the rest behind sda2 belong to none. Multiplying by 512ull keeps the product in 64 bits.
    EXPECT_EQ(sda.FSections, (std::vector<DeviceSection>{{diskNumber(8, 0), 2048 * 512ull, 204800 * 512ull},
                                                         {diskNumber(8, 0), 206848 * 512ull, 1000000 * 512ull}}));
    EXPECT_EQ(sda.FEnumeratorName, "ata");
    EXPECT_EQ(sda.FDriverName, "sd");
    EXPECT_EQ(sda.FClass, "disk");
    EXPECT_EQ(sda.FParentID, sataHost0);
    EXPECT_EQ(sda.FParentAddress, 0);
    EXPECT_EQ(sda.FVolumeName, "8:0");
    EXPECT_EQ(sda.FUSBVendorID, 0);

    // sda is read again after this second lookup, so the reference from the first must stay valid
    // across it.
    const DeviceInfo& sda2 = record(icVolume, "sda2");
    EXPECT_EQ(sda2.FGUID, icVolume);
    EXPECT_EQ(sda2.FInstanceID, sataHost0 + "/block/sda/sda2");
    EXPECT_EQ(sda2.FVolumeDIPaths, std::set<std::string>{FSys.nodeOf("sda2")});
    EXPECT_TRUE(sda2.FDiskDIPaths.empty());
    EXPECT_EQ(sda2.FSections,
              (std::vector<DeviceSection>{{diskNumber(8, 0), 206848 * 512ull, 1000000 * 512ull}}));
    EXPECT_EQ(sda2.FClass, "partition");
    EXPECT_EQ(sda2.FParentID, sataHost0 + "/block/sda");
    EXPECT_EQ(sda2.FVolumeName, "8:2");
    // Every partition's section lies inside a section of its disk.
    EXPECT_TRUE(sda.FSections[1].contains(sda2.FSections[0]));
    // sda1's section ends at the very byte where sda2's begins; touching must not count as
    // containing.
    EXPECT_FALSE(sda.FSections[0].contains(sda2.FSections[0]));
}

// sysfs counts in 512-byte units even when the logical block is 4096 bytes. Start 2048 is
// therefore byte 1048576; scaling by the block size would give 8388608.
TEST_F(DeviceRecords, SectionsCountFiveHundredTwelveByteUnitsOnAFourKDisk)
{
    FakeSysfs::Disk fourK = disk("sde", sataHost1, 8, 64, 8000000);
    fourK.logicalBlockSize = 4096;
    FSys.addDisk(fourK).addPartition("sde", "sde1", 1, 8, 65, 2048, 7000000);
    // 7000000 * 512 is 3584000000, more than a signed 32-bit number holds, so the length must be
    // worked out in 64 bits.
    EXPECT_EQ(record(icVolume, "sde1").FSections,
              (std::vector<DeviceSection>{{diskNumber(8, 64), 1048576, 7000000 * 512ull}}));
    EXPECT_EQ(record(icDisk, "sde").FSections,
              (std::vector<DeviceSection>{{diskNumber(8, 64), 1048576, 7000000 * 512ull}}));
}

// Four partitions give three sections: offsets 1048576, 10485760 and 15728640. Counting the
// container at unit 18432 would add a stretch that is no volume.
TEST_F(DeviceRecords, ExtendedContainerIsNoSectionOfItsDisk)
{
    extendedWithoutReadableTable(FSys);
    const DeviceInfo& sdd = record(icDisk, "sdd");
    // An ASSERT, since the lines below index the vector and would read past the end of a shorter
    // one.
    ASSERT_EQ(sdd.FSections.size(), 3u);
    EXPECT_EQ(sdd.FSections[0].Offset, 2048 * 512ull);
    EXPECT_EQ(sdd.FSections[1].Offset, 20480 * 512ull);
    EXPECT_EQ(sdd.FSections[2].Offset, 30720 * 512ull);
}

TEST_F(DeviceRecords, WholeDiskFileSystemIsOneSectionInBothClasses)
{
    if (!TestSupport::haveProgram("mkfs.ext4"))
        GTEST_SKIP() << "mkfs.ext4 missing (scripts/install-deps installs it)";
    wholeDisks(FSys);
    // With no partitions the section runs from byte 0 over the full 32768 units, and it must be
    // the same whichever class the record is asked for.
    const std::vector<DeviceSection> whole{{diskNumber(252, 16), 0, 32768 * 512ull}};
    const DeviceInfo& asDisk = record(icDisk, "vdb");
    const DeviceInfo& asVolume = record(icVolume, "vdb");
    EXPECT_EQ(asDisk.FSections, whole);
    EXPECT_EQ(asVolume.FSections, whole);
    // The node record carries its path in every class it belongs to.
    EXPECT_EQ(asDisk.FDiskDIPaths, std::set<std::string>{FSys.nodeOf("vdb")});
    EXPECT_EQ(asDisk.FVolumeDIPaths, std::set<std::string>{FSys.nodeOf("vdb")});
    EXPECT_EQ(asVolume.FInstanceID, asDisk.FInstanceID);
    EXPECT_EQ(asDisk.FEnumeratorName, "virtio");
    // A blank disk is one stretch too, so that volumes made of it whole
    // (device-mapper, RAID) are tied to it.
    EXPECT_EQ(record(icDisk, "vdc").FSections, (std::vector<DeviceSection>{{diskNumber(252, 32), 0, 32768 * 512ull}}));
    // Nothing but the mount table makes vdd a volume, yet it gets the same full-length section as
    // a disk with a file system that can be read.
    EXPECT_EQ(record(icVolume, "vdd").FSections, (std::vector<DeviceSection>{{diskNumber(252, 48), 0, 32768 * 512ull}}));
}

// The drive carries its node path as a CD-ROM drive and as a volume at once, but has no stretch on
// any disk, so it cannot be tied to its medium by comparing sections.
TEST_F(DeviceRecords, OpticalDriveIsItsOwnVolumeWithoutSections)
{
    opticalDrives(FSys);
    const DeviceInfo& asDrive = record(icCDROM, "sr0");
    EXPECT_EQ(asDrive.FCDROMDIPaths, std::set<std::string>{FSys.nodeOf("sr0")});
    EXPECT_EQ(asDrive.FVolumeDIPaths, std::set<std::string>{FSys.nodeOf("sr0")});
    EXPECT_TRUE(asDrive.FSections.empty());
    EXPECT_EQ(asDrive.FParentAddress, 2);
    EXPECT_EQ(record(icVolume, "sr0").FVolumeName, "11:0");
    EXPECT_EQ(record(icWriteOnceDisk, "sr1").FWriteOnceDiskDIPaths, std::set<std::string>{FSys.nodeOf("sr1")});
}

TEST_F(DeviceRecords, MappedVolumeLiesOnTheDevicesBelowIt)
{
    floppyAndMappedVolumes(FSys);
    // The sections are given in terms of the disks: sda2 appears as its stretch of sda, under
    // sda's number 8:0, while sdb, used whole, starts at 0.
    EXPECT_EQ(record(icVolume, "dm-0").FSections,
              (std::vector<DeviceSection>{{diskNumber(8, 0), 206848 * 512ull, 1000000 * 512ull},
                                          {diskNumber(8, 16), 0, 4096 * 512ull}}));
    EXPECT_EQ(record(icVolume, "md0").FSections,
              (std::vector<DeviceSection>{{diskNumber(8, 0), 2048 * 512ull, 204800 * 512ull}}));
    EXPECT_TRUE(record(icFloppy, "fd0").FSections.empty());
}

TEST_F(DeviceRecords, MappedVolumesThatLeadBackToThemselvesEndWithAWarning)
{
    // dm-0 and dm-1 each below the other, dm-2 below itself, md0 on both
    // loops and on a real partition: a damaged tree.
    sataDiskWithTwoPartitions(FSys);
    FSys.addDisk(disk("dm-0", "", 253, 0, 4096))
        .addDisk(disk("dm-1", "", 253, 1, 4096))
        .addDisk(disk("dm-2", "", 253, 2, 4096))
        .addDisk(disk("md0", "", 9, 0, 4096))
        .addSlave("dm-0", "dm-1")
        .addSlave("dm-1", "dm-0")
        .addSlave("dm-2", "dm-2")
        .addSlave("md0", "dm-0")
        .addSlave("md0", "dm-2")
        .addSlave("md0", "sda1");
    // What is expected of each node: a loop adds no sections and must not hang the lookup, while
    // md0 still gets the stretch of sda1, its one sound member.
    const struct
    {
        const char* name;
        std::vector<DeviceSection> sections;
    } cases[] = {
        {"dm-0", {}},
        {"dm-1", {}},
        {"dm-2", {}},
        {"md0", {{diskNumber(8, 0), 2048 * 512ull, 204800 * 512ull}}},
    };
    for (const auto& c : cases)
    {
        // A new capture for each node, so that a warning about one cannot satisfy the check of the
        // next.
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(record(icVolume, c.name).FSections, c.sections) << c.name;
        size_t warnings = 0;
        // Adds 1 for each line where both conditions hold, as a bool counts as 0 or 1.
        for (const auto& line : capture.lines())
            warnings += line.level == Log::levWarning && line.message.find("lead back") != std::string::npos;
        // At least one and not exactly one: md0 alone leads into two separate loops.
        EXPECT_GE(warnings, 1u) << c.name;
    }
}

TEST_F(DeviceRecords, TransportsFromTheAncestry)
{
    const std::string usbDevice = SysfsParents::usbDevice();
    const std::string usbDisk = SysfsParents::usbDisk();
    const std::string nvme1 = SysfsParents::nvmeController(1);
    // The USB device and the root hub above it both have id files. The disk must report those of
    // the device, 0781 and 5567, so the search upward has to stop at the nearest one.
    FSys.addDisk(disk("sdf", usbDisk, 8, 80, 4096))
        .setFile("/sys" + usbDevice + "/idVendor", "0781\n")
        .setFile("/sys" + usbDevice + "/idProduct", "5567\n")
        .setFile("/sys" + SysfsParents::usbRootHub() + "/idVendor", "1d6b\n")
        .setFile("/sys" + SysfsParents::usbRootHub() + "/idProduct", "0003\n")
        .addDisk(disk("nvme1n1", nvme1, 259, 4, 4096))
        .addDisk(disk("sdg", SysfsParents::scsiDisk(), 8, 96, 4096))
        .addDisk(disk("mmcblk0", SysfsParents::mmcCard(), 179, 0, 4096))
        .addDisk(disk("sdh", SysfsParents::firewireDisk(), 8, 112, 4096));
    // loop3 is in the list only with this set, and it has to be set before the first record() call
    // below.
    FContext.setIncludeLoopDevices(true);
    FSys.addDisk(disk("loop3", "", 7, 3, 4096));

    // vendor and product are 0 for every bus but USB; the id files hold hexadecimal text, so
    // "0781" must come out as 0x0781.
    struct Case
    {
        const char* name;
        const char* bus;
        int32_t address;
        uint16_t vendor;
        uint16_t product;
    };
    const Case cases[] = {
        {"sdf", "usb", 6, 0x0781, 0x5567}, {"nvme1n1", "nvme", 1, 0, 0}, {"sdg", "scsi", 3, 0, 0},
        {"mmcblk0", "mmc", 0, 0, 0},       {"sdh", "firewire", 9, 0, 0}, {"loop3", "loop", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const DeviceInfo& info = record(icDisk, c.name);
        EXPECT_EQ(info.FEnumeratorName, c.bus) << c.name;
        EXPECT_EQ(info.FParentAddress, c.address) << c.name;
        EXPECT_EQ(info.FUSBVendorID, c.vendor) << c.name;
        EXPECT_EQ(info.FUSBProductID, c.product) << c.name;
    }
    // A device without a parent in the tree has an empty parent id, not the path of some virtual
    // directory.
    EXPECT_EQ(record(icDisk, "loop3").FParentID, "");
}

// Without a uevent file the path comes from the kernel name, in which "!" stands for "/":
// cciss!c0d0 becomes /dev/cciss/c0d0. The node does not exist, so the path is expected even when
// nothing is there.
TEST_F(DeviceRecords, NodeNamesComeFromUeventOrTheKernelName)
{
    FakeSysfs::Disk cciss = disk("cciss!c0d0", "/devices/pci0000:00/0000:00:08.0/cciss0", 104, 0, 4096);
    cciss.withUevent = false;
    cciss.withNode = false;
    FSys.addDisk(cciss);
    EXPECT_EQ(record(icDisk, "cciss!c0d0").FDiskDIPaths, std::set<std::string>{FDir.path() + "/dev/cciss/c0d0"});
}

// The disk number packs the major number above 20 bits of minor number: 8:0 gives 8 * 1048576 =
// 8388608. Offset and length are 2048 and 204800 units in bytes.
TEST_F(DeviceRecords, DescriptionShowsTheClassGuidAndSections)
{
    sataDiskWithTwoPartitions(FSys);
    const std::string text = Log::describeToString(record(icVolume, "sda1"));
    EXPECT_NE(text.find("GUID=53f5630d-b6bf-11d0-94f2-00a0c91efb8b"), std::string::npos) << text;
    EXPECT_NE(text.find("Sections=[(list:1) ["), std::string::npos) << text;
    EXPECT_NE(text.find("DeviceSection: DiskNumber=8388608 Offset=1048576 Length=104857600]]"), std::string::npos)
        << text;
}

// The test changes the environment of its whole process, so it notes the old value first and puts
// it back at the end.
TEST(DiscoveryContext, LoopDevicesListedWhenTheEnvironmentAsks)
{
    const char* saved = std::getenv("KIVAPX_INCLUDE_LOOP");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    const std::string savedValue = saved ? saved : "";
    struct Case
    {
        const char* value; // null: unset
        bool included;
    };
    // Only "1" switches loop devices on; an empty value or another word such as "yes" counts as
    // off.
    const Case cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"yes", false}};
    for (const Case& c : cases)
    {
        if (c.value)
            ::setenv("KIVAPX_INCLUDE_LOOP", c.value, 1);
        else
            ::unsetenv("KIVAPX_INCLUDE_LOOP");
        // A new context for each case, made after the variable has been changed.
        EXPECT_EQ(DiscoveryContext().includeLoopDevices(), c.included) << (c.value ? c.value : "(unset)");
    }
    // An unset variable and an empty one are told apart here, so the process gets back exactly
    // what it had.
    if (saved)
        ::setenv("KIVAPX_INCLUDE_LOOP", savedValue.c_str(), 1);
    else
        ::unsetenv("KIVAPX_INCLUDE_LOOP");
    // A tree of its own never follows the environment: the caller decides.
    EXPECT_FALSE(DiscoveryContext(Platform::SysRoot("/nowhere")).includeLoopDevices());
}
