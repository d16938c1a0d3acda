// Enumerates a real machine's saved sysfs and mount table and compares what is
// found with lsblk's listing of the same tree.

#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/LogicalDeviceImpl.h"

#include "tests/support/DiscoveryFixtures.h"
#include "tests/support/DiskImages.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Devices;
using Devices::Linux::DeviceEnumerator;
using Devices::Linux::DiscoveryContext;
using Devices::Linux::LogicalDeviceImpl;
using TestSupport::recordOf;

namespace
{

// One row of lsblk's NAME,KNAME,MAJ:MIN,RM,SIZE,TYPE,MOUNTPOINT listing.
struct ListedDevice
{
    std::string kernelName;
    // The MAJ:MIN column, kept as text: the tests compare it with a record's FVolumeName.
    std::string volumeName;
    bool removable = false;
    // As lsblk rounds it, such as a number with one decimal and a unit letter, so byte counts go
    // through humanSize before they are compared with it.
    std::string size;
    std::string type;
    std::string mountPoint;
    std::string disk; // the disk a partition row hangs from
};

// Rows keep the order of the file, and that order matters: a partition is tied to its disk by
// standing below it. A file that cannot be opened throws, while one with nothing after the titles
// gives an empty list.
std::vector<ListedDevice> readListing(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<ListedDevice> rows;
    std::string line;
    std::getline(in, line); // the column titles
    std::string disk;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        ListedDevice row;
        std::string removable;
        // Extraction splits at white space, so the mount point has to come last: where the column
        // is blank the final read fails and the string stays empty, which the tests take as not
        // mounted. The row is made anew for each line, so nothing carries over from the one
        // before.
        fields >> name >> row.kernelName >> row.volumeName >> removable >> row.size >> row.type >> row.mountPoint;
        row.removable = removable == "1";
        // A disk row becomes the current disk and leaves its own disk field empty. Rows of any
        // other type take the name of the last disk seen.
        if (row.type == "disk")
            disk = row.kernelName;
        else
            row.disk = disk;
        rows.push_back(row);
    }
    return rows;
}

// Sizes as lsblk writes them: binary units, one decimal unless it is zero.
std::string humanSize(uint64_t bytes)
{
    // Indexed by the number of divisions made below. The seven letters take indexes 0 to 6, which
    // is why the loop stops at 6.
    const char units[] = "BKMGTPE";
    double value = static_cast<double>(bytes);
    int exponent = 0;
    // 1536 bytes are divided once and give 1.5K; 500107862016 are divided three times and give
    // 465.8G. The unit is settled before rounding, so 1048575 bytes come out as 1024K, not 1M.
    while (value >= 1024 && exponent < 6)
    {
        value /= 1024;
        ++exponent;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    // Cuts a zero decimal: 8388608 bytes print as 8.0 and are shown as 8M. The length test keeps
    // the start position of the comparison from wrapping below zero.
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
        shown.resize(shown.size() - 2);
    return shown + units[exponent];
}

// The archive is unpacked anew for each test, so a test may add files to its tree, as the one on
// disk sequences does, without changing what the others read.
class SavedMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing archive skips the test, but a failed unpacking or an unreadable listing fails
        // it. In each case the test body does not run, so the tests can rely on FRoot and FListing
        // being filled.
        const std::string archive = TestSupport::fixturesDir() + "/sysfs/simple-nvme.tar.xz";
        if (!std::filesystem::exists(archive))
            GTEST_SKIP() << "machine snapshot not found at " << archive;
        ASSERT_EQ(TestSupport::runQuietly("tar -xJf " + TestSupport::shellQuoted(archive) + " -C " +
                                          TestSupport::shellQuoted(FDir.path())),
                  0);
        // The folder name comes from inside the archive. This is the root handed to SysRoot, with
        // sysfs below it in /sys and the device nodes in /dev.
        FRoot = FDir.path() + "/simple-nvme";
        FListing = readListing(TestSupport::fixturesDir() + "/sysfs/expected/lsblk-simple-nvme-basic");
        // The snapshot holds no /dev: empty files stand in for the nodes.
        std::filesystem::create_directories(FRoot + "/dev");
        // The temporary stream creates the file and closes it within the statement.
        // TransportsOfTheDisks expects these paths in FDiskDIPaths.
        for (const ListedDevice& row : FListing)
            std::ofstream(FRoot + "/dev/" + row.kernelName).flush();
    }

    TestSupport::TempDir FDir;
    std::string FRoot;
    std::vector<ListedDevice> FListing;
};

} // namespace

TEST_F(SavedMachine, DisksAndVolumesMatchTheListing)
{
    DiscoveryContext context{Platform::SysRoot(FRoot)};
    context.beginRescan();
    const DeviceEnumerator disks(icDisk, context);
    const DeviceEnumerator volumes(icVolume, context);
    // Three disks and ten partitions. Without this check a short or empty listing would let the
    // loop below pass with little or nothing compared.
    ASSERT_EQ(FListing.size(), 13u);

    size_t diskRows = 0;
    size_t partitionRows = 0;
    for (const ListedDevice& row : FListing)
    {
        const std::string& name = row.kernelName;
        if (row.type == "disk")
        {
            ++diskRows;
            const DeviceInfo* disk = recordOf(disks, name);
            ASSERT_NE(disk, nullptr) << name;
            EXPECT_EQ(disk->FVolumeName, row.volumeName) << name;
            EXPECT_EQ(recordOf(volumes, name), nullptr) << name << " has partitions: no volume of its own";
            // Counts the rows that name this disk, each match adding one. The disk's record must
            // hold one section for each of its partitions.
            size_t partitions = 0;
            for (const ListedDevice& other : FListing)
                partitions += other.disk == name;
            EXPECT_EQ(disk->FSections.size(), partitions) << name;
            continue;
        }
        ++partitionRows;
        const DeviceInfo* volume = recordOf(volumes, name);
        ASSERT_NE(volume, nullptr) << name;
        EXPECT_EQ(volume->FVolumeName, row.volumeName) << name;
        // Fatal on failure, because the lines below read section 0.
        ASSERT_EQ(volume->FSections.size(), 1u) << name;
        // Compared as rounded text, since the listing holds no exact byte count: a difference too
        // small to change the shown decimal passes here.
        EXPECT_EQ(humanSize(volume->FSections[0].Length), row.size) << name;
        // The volume's section is one of its disk's.
        const DeviceInfo* disk = recordOf(disks, row.disk);
        ASSERT_NE(disk, nullptr) << name;
        EXPECT_EQ(volume->FSections[0].DiskNumber, disk->FSections[0].DiskNumber) << name;
        // Exactly one match is wanted: 0 would mean the disk and volume records disagree about the
        // section, 2 that the disk lists it twice.
        EXPECT_EQ(std::count(disk->FSections.begin(), disk->FSections.end(), volume->FSections[0]), 1) << name;

        // Built straight from the enumerated record, without a manager, and tied to its disk by
        // the same "PD:" form of identifier that a rescan gives the disk.
        const LogicalDeviceImpl device(nullptr, context, *volume, {"PD:" + disk->FInstanceID});
        EXPECT_TRUE(device.isReady()) << name;
        EXPECT_EQ(humanSize(device.getBlockCount() * device.getBlockSize()), row.size) << name;
        EXPECT_EQ(device.getBlockSize(), 512u) << name;
        EXPECT_EQ(device.getDeviceType(), row.removable ? ldtRemovableDisk : ldtFixedDisk) << name;
        if (row.mountPoint.empty())
            EXPECT_EQ(device.getMountPointCount(), 0u) << name;
        else
        {
            // The count is checked fatally before the first mount point is read.
            ASSERT_EQ(device.getMountPointCount(), 1u) << name;
            EXPECT_EQ(device.getMountPoint(0), row.mountPoint) << name;
        }
    }
    // The loop shows that every listed row was found; these totals show that nothing beyond the
    // listing was found.
    EXPECT_EQ(disks.getCount(), diskRows);
    EXPECT_EQ(volumes.getCount(), partitionRows);
}

TEST_F(SavedMachine, TransportsOfTheDisks)
{
    DiscoveryContext context{Platform::SysRoot(FRoot)};
    const DeviceEnumerator disks(icDisk, context);
    struct Case
    {
        const char* name;
        const char* bus;
        // In these cases it equals the host number in the path, not the ata number: sdb sits on
        // ata2 and host1 and has address 1.
        int32_t address;
        const char* instance;
    };
    const Case cases[] = {
        {"sda", "ata", 0, "/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda"},
        {"sdb", "ata", 1, "/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdb"},
        {"nvme0n1", "nvme", 0, "/devices/pci0000:00/0000:00:01.0/0000:01:00.0/nvme/nvme0/nvme0n1"},
    };
    for (const Case& c : cases)
    {
        const DeviceInfo* disk = recordOf(disks, c.name);
        ASSERT_NE(disk, nullptr) << c.name;
        EXPECT_EQ(disk->FEnumeratorName, c.bus) << c.name;
        EXPECT_EQ(disk->FParentAddress, c.address) << c.name;
        // The instance is the path below the tree's /sys, so the temporary folder is no part of
        // it. The node path in the next check does start with that folder.
        EXPECT_EQ(disk->FInstanceID, c.instance) << c.name;
        EXPECT_EQ(disk->FDiskDIPaths, std::set<std::string>{FRoot + "/dev/" + c.name}) << c.name;
    }
}

TEST_F(SavedMachine, RescanListsTheDrivesWithTheirVolumes)
{
    Devices::Linux::DeviceManagerImpl manager{Platform::SysRoot(FRoot)};
    ASSERT_EQ(manager.rescanDevices(), ErrorCodes::resOK);

    const std::string nvme = "PD:/devices/pci0000:00/0000:00:01.0/0000:01:00.0/nvme/nvme0/nvme0n1";
    const std::string ssd = "PD:/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    const std::string hdd = "PD:/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdb";
    // The index checks that follow also fix the order: the NVMe disk first, then sda and sdb.
    ASSERT_EQ(manager.getPhysicalDeviceCount(), 3u);
    EXPECT_STREQ(manager.getPhysicalDevice(0)->getIdentifier(), nvme.c_str());
    EXPECT_STREQ(manager.getPhysicalDevice(1)->getIdentifier(), ssd.c_str());
    EXPECT_STREQ(manager.getPhysicalDevice(2)->getIdentifier(), hdd.c_str());

    // The snapshot saved no ATA link folders: nothing tells SATA from parallel ATA.
    struct Case
    {
        // Refers to the strings declared above, which outlive the table.
        const std::string& identifier;
        const char* name;
        EBusType bus;
        const char* vendor;
        const char* model;
        const char* serial;
        const char* revision;
    };
    const Case cases[] = {
        {nvme, "nvme0n1", btNVME, "", "KINGSTON SKC1000240G", "50026B728203601D", "E7FT04.6"},
        {ssd, "sda", btATAPI, "ATA", "KINGSTON SH103S3", "50026B724B09A1FF", "BBF0"},
        {hdd, "sdb", btATAPI, "ATA", "WDC WD800JD-00MS", "WD-WMAM9XE78956", "1E01"},
    };
    size_t tiedVolumes = 0;
    for (const Case& c : cases)
    {
        const PhysicalDevice* disk = manager.findPhysicalDevice(c.identifier.c_str());
        ASSERT_NE(disk, nullptr) << c.name;
        EXPECT_EQ(disk->getDeviceType(), pdtFixedDisk) << c.name;
        EXPECT_EQ(disk->getBusType(), c.bus) << c.name;
        EXPECT_STREQ(disk->getHardwareVendor(), c.vendor) << c.name;
        EXPECT_STREQ(disk->getHardwareModel(), c.model) << c.name;
        EXPECT_STREQ(disk->getHardwareSerial(), c.serial) << c.name;
        EXPECT_STREQ(disk->getHardwareRevision(), c.revision) << c.name;
        EXPECT_TRUE(disk->isReady()) << c.name;
        EXPECT_EQ(disk->getBlockSize(), 512u) << c.name;
        // The volumes the listing shows below the disk, in order, each naming the disk.
        std::vector<std::string> expected;
        for (const ListedDevice& row : FListing)
            if (row.disk == c.name)
            {
                // Dropping the three characters of "PD:" leaves the disk's path, so a partition
                // row sda1 gives "LD:", the path ending in /block/sda, then /sda1.
                expected.push_back("LD:" + c.identifier.substr(3) + "/" + row.kernelName);
                const LogicalDevice* volume = manager.findLogicalDevice(expected.back().c_str());
                ASSERT_NE(volume, nullptr) << row.kernelName;
                ASSERT_EQ(volume->getPhysicalDeviceCount(), 1u) << row.kernelName;
                EXPECT_EQ(volume->getPhysicalDeviceIdentifier(0), c.identifier) << row.kernelName;
                EXPECT_EQ(volume->getMountPointCount(), row.mountPoint.empty() ? 0u : 1u) << row.kernelName;
            }
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < disk->getLogicalDeviceCount(); ++i)
            listed.push_back(disk->getLogicalDeviceIdentifier(i));
        // Comparing whole lists catches a missing volume, an extra one and a changed order alike.
        EXPECT_EQ(listed, expected) << c.name;
        tiedVolumes += listed.size();
        const auto row = std::find_if(FListing.begin(), FListing.end(),
                                      [&](const ListedDevice& listed) { return listed.kernelName == c.name; });
        ASSERT_NE(row, FListing.end()) << c.name;
        EXPECT_EQ(humanSize(disk->getBlockCount() * disk->getBlockSize()), row->size) << c.name;
    }
    // Volumes counted through their disks and volumes known to the manager must both come to 10,
    // so no volume is left without a disk.
    EXPECT_EQ(tiedVolumes, 10u);
    EXPECT_EQ(manager.getLogicalDeviceCount(), 10u);
}

// A disk is known by what it is: where the kernel numbers its disks
// (diskseq), a disk's identifier and those of its partitions carry the
// number, so that another disk under the same name is another device. A
// tree without the attribute gives the bare path, as before.
TEST_F(SavedMachine, IdentifiersCarryTheDiskSequenceWhereSysfsHasOne)
{
    const std::string sata = "/devices/pci0000:00/0000:00:1f.2/";
    const std::string ssd = sata + "ata1/host0/target0:0:0/0:0:0:0/block/sda";
    const std::string hdd = sata + "ata2/host1/target1:0:0/1:0:0:0/block/sdb";
    const std::string nvme = "/devices/pci0000:00/0000:00:01.0/0000:01:00.0/nvme/nvme0/nvme0n1";
    // The saved tree has no diskseq: two of its disks get one here, the
    // third stays without, as on a kernel that had none for it.
    std::ofstream(FRoot + "/sys" + ssd + "/diskseq") << "7\n";
    // The largest 64-bit unsigned value: all its digits must reach the identifier, and the line
    // end must not. Both files have to be written before the rescan that reads them.
    std::ofstream(FRoot + "/sys" + nvme + "/diskseq") << "18446744073709551615\n";

    Devices::Linux::DeviceManagerImpl manager{Platform::SysRoot(FRoot)};
    ASSERT_EQ(manager.rescanDevices(), ErrorCodes::resOK);
    struct Case
    {
        std::string disk;    // without its sequence
        std::string suffix;  // what the disk and its partitions carry
    };
    const Case cases[] = {
        {ssd, "@7"},
        {nvme, "@18446744073709551615"},
        {hdd, ""},
    };
    for (const Case& c : cases)
    {
        const std::string identifier = "PD:" + c.disk + c.suffix;
        const PhysicalDevice* disk = manager.findPhysicalDevice(identifier.c_str());
        ASSERT_NE(disk, nullptr) << identifier;
        const std::string name = c.disk.substr(c.disk.rfind('/') + 1);
        size_t partitions = 0;
        for (const ListedDevice& row : FListing)
        {
            if (row.disk != name)
                continue;
            ++partitions;
            // The number goes at the very end, after the partition and not after the disk: sda1 on
            // the first disk ends in /sda/sda1@7.
            const std::string volume = "LD:" + c.disk + "/" + row.kernelName + c.suffix;
            EXPECT_NE(manager.findLogicalDevice(volume.c_str()), nullptr) << volume;
        }
        // With every expected identifier found above, an equal count leaves no room for a further
        // volume tied to this disk.
        EXPECT_EQ(disk->getLogicalDeviceCount(), partitions) << identifier;
        for (uint32_t index = 0; index < disk->getLogicalDeviceCount(); ++index)
        {
            const std::string volume = disk->getLogicalDeviceIdentifier(index);
            // For the disk without a number this compares two empty strings; that its volumes have
            // the bare path is shown by the lookups above.
            EXPECT_EQ(volume.substr(volume.size() - c.suffix.size()), c.suffix) << volume;
        }
    }
}
