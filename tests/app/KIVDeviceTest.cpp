/*
 * Checks the wrappers KIVPhysicalDevice and KIVLogicalDevice against scripted devices whose fields
 * the tests set by hand. A test takes a disk or volume from a ScriptedDeviceManager, hands its
 * address to a wrapper, then compares the exported variables or the getters' answers with literal
 * values. The wrapper works on that same object, so a field changed after wrapping shows in the
 * next answer. Finding a disk's volumes also needs the manager, because the disk itself holds only
 * their paths.
 */
#include "app/Operation/KIVDevice.h"
#include "tests/app/ScriptedDevices.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

using AppTest::ScriptedDeviceManager;
using Vars = std::map<std::string, std::string>;

// Exports into a fresh VariableSet on each call, so nothing left from an earlier export can hide a
// variable that is no longer written.
Vars exported(const KIVDevice& device)
{
    Translation::VariableSet vars;
    device.exportVariables(vars);
    return vars.variables();
}

// Spaces and tabs go from both ends of vendor, model, serial and revision, while the media serial
// keeps its blanks: "\tDisk 2000  " becomes "Disk 2000", but "  M 1  " stays as it is.
TEST(KIVDeviceTest, DiskExportsItsVariablesTrimmingOnlyTheHardwareTexts)
{
    ScriptedDeviceManager manager;
    auto& disk = manager.addDisk("/dev/loop7");
    disk.common.blockSize = 4096;
    // Larger than 32 bits can hold: a count cut to 32 bits would export 705032704 instead.
    disk.common.blockCount = 5000000000ULL;
    disk.common.writeAccess = true;
    disk.bus = Devices::btLoopback;
    disk.vendor = "  ACME\t";
    disk.model = "\tDisk 2000  ";
    disk.serial = " S123 ";
    disk.revision = "1.0\t";
    disk.mediaSerial = "  M 1  ";
    disk.mediaPresent = false;
    disk.volumes = {"/dev/loop7p1", "/dev/loop7p2"};
    KIVPhysicalDevice wrapper(&disk);

    // The whole map is compared, so a variable too many fails the test just as a missing or wrong
    // one does. Adding an export means adding it here.
    const Vars expected = {{"BlockCount", "5000000000"},
                           {"BlockSize", "4096"},
                           {"Identifier", "/dev/loop7"},
                           {"DeviceClass", "dcPhysical"},
                           {"Ready", "true"},
                           {"ReadAccess", "true"},
                           {"WriteAccess", "true"},
                           {"AccessProblem", "apNone"},
                           {"BusType", "btLoopback"},
                           {"DevicePresent", "true"},
                           {"PhysicalDeviceType", "pdtFixedDisk"},
                           {"HardwareModel", "Disk 2000"},
                           {"HardwareRevision", "1.0"},
                           {"HardwareSerial", "S123"},
                           {"HardwareVendor", "ACME"},
                           {"LogicalDeviceCount", "2"},
                           {"MediaPresent", "false"},
                           {"MediaSerial", "  M 1  "}};
    EXPECT_EQ(exported(wrapper), expected);
}

// BlockSize, ReadAccess, WriteAccess, AccessProblem and Formatted are not set here, so their
// expected values rest on the defaults of the scripted volume. The label keeps its blanks, unlike
// the hardware texts of a disk.
TEST(KIVDeviceTest, VolumeExportsItsVariablesAndOneVariablePerMountPoint)
{
    ScriptedDeviceManager manager;
    auto& volume = manager.addVolume("/dev/sdb1");
    volume.common.blockCount = 2048;
    volume.common.ready = false;
    volume.type = Devices::ldtRemovableDisk;
    // The three counts are distinct, so swapped exports would show, and they add up to the volume:
    // 100 + 1900 + 48 = 2048 blocks.
    volume.freeBlocks = 100;
    volume.usedBlocks = 1900;
    volume.freeReservedBlocks = 48;
    volume.mountPoints = {"/media/usb", "/mnt/a"};
    volume.label = " DATA ";
    volume.volumeSerial = "1234-ABCD";
    KIVLogicalDevice wrapper(&volume);

    const Vars expected = {{"BlockCount", "2048"},
                           {"BlockSize", "512"},
                           {"Identifier", "/dev/sdb1"},
                           {"DeviceClass", "dcLogical"},
                           {"Ready", "false"},
                           {"ReadAccess", "true"},
                           {"WriteAccess", "false"},
                           {"AccessProblem", "apWriteProtected"},
                           {"LogicalDeviceType", "ldtRemovableDisk"},
                           {"Formatted", "true"},
                           {"FreeBlockCount", "100"},
                           {"FreeReservedBlockCount", "48"},
                           {"MountCount", "2"},
                           {"MountPoint0", "/media/usb"},
                           {"MountPoint1", "/mnt/a"},
                           {"UsedBlockCount", "1900"},
                           {"VolumeLabel", " DATA "},
                           {"VolumeSerial", "1234-ABCD"}};
    EXPECT_EQ(exported(wrapper), expected);
}

// MountPoint0 exists even when MountCount is 0, so its presence does not mean that the volume is
// mounted; only a nonempty text does.
TEST(KIVDeviceTest, UnmountedVolumeGetsAnEmptyFirstMountPoint)
{
    ScriptedDeviceManager manager;
    KIVLogicalDevice wrapper(&manager.addVolume("/dev/sdc1"));
    const Vars vars = exported(wrapper);
    EXPECT_EQ(vars.at("MountCount"), "0");
    // Must stop the test on failure, since at() on the next line throws for a missing key.
    ASSERT_EQ(vars.count("MountPoint0"), 1u);
    EXPECT_EQ(vars.at("MountPoint0"), "");
    EXPECT_EQ(vars.count("MountPoint1"), 0u);
}

TEST(KIVDeviceTest, EnumerationOutsideItsRangePrintsTypeAndNumber)
{
    ScriptedDeviceManager manager;
    auto& disk = manager.addDisk("/dev/sda");
    // No enumerator name belongs to this number, so the export falls back to the type name in
    // parentheses followed by the value.
    disk.bus = static_cast<Devices::EBusType>(12);
    KIVPhysicalDevice wrapper(&disk);
    EXPECT_EQ(exported(wrapper).at("BusType"), "(EBusType)12");
}

// One wrapper exports before and after the label changes; a value cached at construction or at the
// first export would fail the second check.
TEST(KIVDeviceTest, ValuesAreReadAtEachExport)
{
    ScriptedDeviceManager manager;
    auto& volume = manager.addVolume("/dev/sdb1");
    KIVLogicalDevice wrapper(&volume);
    EXPECT_EQ(exported(wrapper).at("VolumeLabel"), "");
    volume.label = "NEW";
    EXPECT_EQ(exported(wrapper).at("VolumeLabel"), "NEW");
}

// Only a strictly shorter path replaces the one found so far. With "/srv/long/path" (14
// characters), "/mnt/x" (6) and "/mnt/y" (6), the second wins over the first and the third, being
// equal in length, does not replace it. No mount points give an empty string.
TEST(KIVDeviceTest, ShortestMountPointIsStrictlyShorterAndFirstOnATie)
{
    struct Case
    {
        std::vector<std::string> mountPoints;
        std::string shortest;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/mnt/data", "/"}, "/"},
        {{"/", "/mnt/data"}, "/"},
        {{"/media/a", "/media/b"}, "/media/a"},
        {{"/srv/long/path", "/mnt/x", "/mnt/y"}, "/mnt/x"},
    };
    for (const Case& c : cases)
    {
        ScriptedDeviceManager manager;
        auto& volume = manager.addVolume("/dev/sdb1");
        volume.mountPoints = c.mountPoints;
        KIVLogicalDevice wrapper(&volume);
        EXPECT_EQ(wrapper.getShortestMountPoint(), c.shortest) << c.mountPoints.size();
        EXPECT_EQ(wrapper.getMountPointCount(), c.mountPoints.size());
    }
}

// Callers may ask any wrapper without checking its class first: a question meant for the other
// class yields zero, an empty string or null. The disk has a volume and the volume a mount point,
// so the empty answers do not come from empty devices.
TEST(KIVDeviceTest, ClassSpecificGettersAnswerNothingForTheOtherClass)
{
    ScriptedDeviceManager manager;
    auto& disk = manager.addDisk("/dev/sda");
    disk.volumes = {"/dev/sda1"};
    auto& volume = manager.addVolume("/dev/sda1");
    volume.mountPoints = {"/"};
    KIVPhysicalDevice diskWrapper(&disk);
    KIVLogicalDevice volumeWrapper(&volume);

    EXPECT_EQ(diskWrapper.getMountPointCount(), 0u);
    EXPECT_EQ(diskWrapper.getMountPoint(0), "");
    EXPECT_EQ(diskWrapper.getShortestMountPoint(), "");
    EXPECT_EQ(diskWrapper.getLogicalDeviceCount(), 1);
    EXPECT_EQ(volumeWrapper.getLogicalDeviceCount(), 0);
    EXPECT_EQ(volumeWrapper.getLogicalDevice(0), nullptr);
}

// The index selects a path in the disk's volume list, and the manager is then asked for that path.
// An unknown path leaves a null at its own index instead of moving later volumes up, so callers
// must check each result.
TEST(KIVDeviceTest, LogicalDeviceIsLookedUpThroughTheDisksManager)
{
    ScriptedDeviceManager manager;
    auto& disk = manager.addDisk("/dev/sda");
    disk.volumes = {"/dev/sda1", "/dev/sda9", "/dev/sda2"};
    auto& first = manager.addVolume("/dev/sda1");
    auto& second = manager.addVolume("/dev/sda2");
    KIVPhysicalDevice wrapper(&disk);

    EXPECT_EQ(wrapper.getLogicalDevice(0), &first);
    EXPECT_EQ(wrapper.getLogicalDevice(1), nullptr); // the manager does not know it
    EXPECT_EQ(wrapper.getLogicalDevice(2), &second);
    // Indexes outside the list give null as well: -1 lies before the first, and 3 is one past the
    // last of three entries.
    EXPECT_EQ(wrapper.getLogicalDevice(-1), nullptr);
    EXPECT_EQ(wrapper.getLogicalDevice(3), nullptr);
}

// Two managers stand for two enumerations of the same disk. The block counts 10 and 20 tell which
// object the wrapper reads after the switch.
TEST(KIVDeviceTest, SetDeviceKeepsTheIdentifierAndReadsTheNewObject)
{
    ScriptedDeviceManager before;
    auto& old = before.addDisk("/dev/sda");
    old.common.blockCount = 10;
    old.common.path = "/dev/sda";
    KIVPhysicalDevice wrapper(&old);

    ScriptedDeviceManager after;
    auto& fresh = after.addDisk("/dev/sda");
    fresh.common.blockCount = 20;
    fresh.common.blockSize = 4096;
    fresh.common.path = "/dev/sda";
    wrapper.setDevice(&fresh);

    EXPECT_EQ(wrapper.getIdentifier(), "/dev/sda");
    EXPECT_EQ(wrapper.getDevice(), &fresh);
    EXPECT_EQ(wrapper.getPhysicalDevice(), &fresh);
    EXPECT_EQ(wrapper.getBlockCount(), 20u);
    EXPECT_EQ(wrapper.getBlockSize(), 4096u);
    EXPECT_EQ(wrapper.getPath(), "/dev/sda");
}

} // namespace
