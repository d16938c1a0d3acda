/*
 * Runs the device manager over a sysfs tree in a temporary directory and checks the lists of disks
 * and volumes it builds, the ties between them, and its lookups. The Rescan fixture writes one
 * fixed machine and makes a manager for it but leaves the rescan to each test, so that switches
 * and a filter can be set first. Helpers turn the manager's lists into identifier strings, "PD:"
 * or "LD:" before the sysfs path, which are compared in order. Each rescan replaces the device
 * objects, so pointers from before it may be compared but not used. Two tests stand outside the
 * fixture: one on a tree whose device names lead out of it, and one on the factory.
 */
#include "core/BlockIO.h"
#include "devices/DeviceFilter.h"
#include "devices/LogicalDevice.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/PhysicalDevice.h"
#include "platform/PlatformInfo.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/SysfsParents.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

using namespace Devices;
using Devices::Linux::DeviceManagerImpl;
using TestSupport::disk;
using TestSupport::FakeSysfs;
namespace SysfsParents = TestSupport::SysfsParents;

namespace
{

// The parent paths also decide the order of the lists, which are sorted by identifier: the USB
// disk sdc comes before sdb on PATA, and sdb before sda on SATA. Another parent for a disk can
// reorder the expected lists.
const std::string sataDisk = SysfsParents::sataDevice(1);
const std::string pataDisk = SysfsParents::pataDevice();
const std::string usbDisk = SysfsParents::usbDisk();
const std::string opticalDrive = SysfsParents::sataDevice(4);
const std::string floppyDrive = SysfsParents::floppyDrive();

// A filter that leaves out what it is told to and remembers what it was asked.
class ListFilter : public DeviceFilter
{
public:
    // Notes the question before answering it, so that ids the filter refuses are recorded as well.
    bool includePhysical(const char* instanceId) override
    {
        FAskedPhysical.push_back(instanceId);
        return FLeftOut.count(instanceId) == 0;
    }
    bool includeLogical(const char* identifier) override
    {
        FAskedLogical.push_back(identifier);
        return FLeftOut.count(identifier) == 0;
    }
    bool includeFloppies() override { return FFloppies; }
    bool includeOpticalDrives() override { return FOpticalDrives; }

    // One set serves both kinds of device. Disks are matched by bare sysfs path and volumes by an
    // identifier starting with "LD:", so an entry for one cannot match the other.
    std::set<std::string> FLeftOut;
    bool FFloppies = true;
    bool FOpticalDrives = true;
    std::vector<std::string> FAskedPhysical;
    std::vector<std::string> FAskedLogical;
};

// The machine used by the tests below: a SATA disk with two partitions, a PATA disk, a USB stick,
// an optical drive, a floppy drive, a loop device, and a mapped volume over sda2 and sdb.
class Rescan : public ::testing::Test
{
protected:
    Rescan() : FSys(FDir.path())
    {
        FakeSysfs::Disk stick = disk("sdc", usbDisk, 8, 32, 65536);
        // This flag on the disk is what the tests later expect to see as a removable disk and, for
        // sdc1, as a removable volume.
        stick.removable = true;
        FSys.addDisk(disk("sda", sataDisk, 8, 0, 2000000))
            .addPartition("sda", "sda1", 1, 8, 1, 2048, 204800)
            .addPartition("sda", "sda2", 2, 8, 2, 206848, 1000000)
            .addDisk(disk("sdb", pataDisk, 8, 16, 4096))
            .addDisk(stick)
            .addPartition("sdc", "sdc1", 1, 8, 33, 2048, 63488)
            .addDisk(disk("sr0", opticalDrive, 11, 0, 1000))
            .setFile("/sys" + opticalDrive + "/type", "5\n")
            .addDisk(disk("fd0", floppyDrive, 2, 0, 2880))
            .addDisk(disk("dm-0", "", 253, 0, 1004096))
            .addSlave("dm-0", "sda2")
            .addSlave("dm-0", "sdb")
            .addDisk(disk("loop0", "", 7, 0, 8192));
        // The mount points are real directories inside the temporary one, so the mount table names
        // paths that exist on the machine running the test.
        FBoot = FDir.file("boot");
        FImage = FDir.file("image");
        std::filesystem::create_directories(FBoot);
        std::filesystem::create_directories(FImage);
        // The third field ties a mount to its device by number: 8:1 is sda1 and 7:0 is loop0.
        FSys.setMountTable("30 1 8:1 / " + FBoot + " rw - vfat /dev/sda1 rw\n" + "31 1 7:0 / " + FImage +
                           " rw - ext4 /dev/loop0 rw\n");
        // Made last, when the tree and the mount table are complete.
        FManager = std::make_unique<DeviceManagerImpl>(Platform::SysRoot(FDir.path()));
    }

    // Identifiers are built from the tree and not written out, so the tests keep working if a
    // parent path changes, as long as the order stays the same.
    std::string pd(const std::string& name) const { return "PD:" + FSys.sysPathOf(name); }
    std::string ld(const std::string& name) const { return "LD:" + FSys.sysPathOf(name); }

    // Goes by index and does not sort, so a comparison with it also checks the manager's order.
    std::vector<std::string> physicalIdentifiers() const
    {
        std::vector<std::string> identifiers;
        for (uint32_t i = 0; i < FManager->getPhysicalDeviceCount(); ++i)
            identifiers.push_back(FManager->getPhysicalDevice(i)->getIdentifier());
        return identifiers;
    }

    std::vector<std::string> logicalIdentifiers() const
    {
        std::vector<std::string> identifiers;
        for (uint32_t i = 0; i < FManager->getLogicalDeviceCount(); ++i)
            identifiers.push_back(FManager->getLogicalDevice(i)->getIdentifier());
        return identifiers;
    }

    std::vector<std::string> volumesOf(const std::string& name) const
    {
        const PhysicalDevice* found = FManager->findPhysicalDevice(pd(name).c_str());
        // Tells a disk that is missing from one that is listed without volumes, which gives an
        // empty list.
        if (!found)
            return {"(not listed)"};
        std::vector<std::string> volumes;
        for (uint32_t i = 0; i < found->getLogicalDeviceCount(); ++i)
            volumes.push_back(found->getLogicalDeviceIdentifier(i));
        return volumes;
    }

    std::vector<std::string> disksOf(const std::string& name) const
    {
        const LogicalDevice* found = FManager->findLogicalDevice(ld(name).c_str());
        // The same distinction for volumes: fd0 is listed but has no disk, and must give an empty
        // list instead of this text.
        if (!found)
            return {"(not listed)"};
        std::vector<std::string> disks;
        for (uint32_t i = 0; i < found->getPhysicalDeviceCount(); ++i)
            disks.push_back(found->getPhysicalDeviceIdentifier(i));
        return disks;
    }

    // The order of the members matters. FSys is built from FDir's path, so FDir must come first;
    // FManager comes last and is therefore destroyed before the tree it was reading.
    TestSupport::TempDir FDir;
    FakeSysfs FSys;
    std::string FBoot;
    std::string FImage;
    std::unique_ptr<DeviceManagerImpl> FManager;
};

} // namespace

// Runs with the manager's own defaults, so it also fixes them: optical drives are listed, floppy
// drives and loop devices are not.
TEST_F(Rescan, RescanListsDisksDrivesAndVolumesTiedTogether)
{
    EXPECT_EQ(FManager->getPhysicalDeviceCount(), 0u); // nothing before the first rescan
    EXPECT_EQ(FManager->rescanDevices(), ErrorCodes::resOK);

    // Both lists in byte order of their identifiers; every volume is listed,
    // the floppy disk too although floppy drives are not.
    EXPECT_EQ(physicalIdentifiers(), (std::vector<std::string>{pd("sdc"), pd("sdb"), pd("sda"), pd("sr0")}));
    EXPECT_EQ(logicalIdentifiers(), (std::vector<std::string>{ld("sdc1"), ld("sda1"), ld("sda2"), ld("sr0"),
                                                             ld("fd0"), ld("dm-0")}));

    // dm-0 appears under sda because it lies on sda2, and under sdb because it uses that disk
    // whole.
    EXPECT_EQ(volumesOf("sda"), (std::vector<std::string>{ld("sda1"), ld("sda2"), ld("dm-0")}));
    EXPECT_EQ(volumesOf("sdb"), std::vector<std::string>{ld("dm-0")});
    EXPECT_EQ(volumesOf("sdc"), std::vector<std::string>{ld("sdc1")});
    EXPECT_EQ(volumesOf("sr0"), std::vector<std::string>{ld("sr0")});
    // The disks of a volume follow the order of the disk list, sdb before sda, although the tree
    // names sda2 first among the parts of dm-0.
    EXPECT_EQ(disksOf("dm-0"), (std::vector<std::string>{pd("sdb"), pd("sda")}));
    EXPECT_EQ(disksOf("sda2"), std::vector<std::string>{pd("sda")});
    EXPECT_EQ(disksOf("sr0"), std::vector<std::string>{pd("sr0")});
    EXPECT_EQ(disksOf("fd0"), std::vector<std::string>{}); // its drive is not listed

    struct Case
    {
        const char* name;
        EPhysicalDeviceType type;
        EBusType bus;
        bool readOnly;
    };
    // SATA, PATA and the optical drive all report btATAPI. Only the optical drive is read-only.
    for (const Case& c : {Case{"sda", pdtFixedDisk, btATAPI, false}, Case{"sdb", pdtFixedDisk, btATAPI, false},
                          Case{"sdc", pdtRemovableDisk, btUSB, false}, Case{"sr0", pdtCDDVD, btATAPI, true}})
    {
        const PhysicalDevice* found = FManager->findPhysicalDevice(pd(c.name).c_str());
        // Stops the test here, as the checks below would follow a null pointer.
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->getDeviceManager(), FManager.get()) << c.name;
        EXPECT_EQ(found->getDeviceType(), c.type) << c.name;
        EXPECT_EQ(found->getBusType(), c.bus) << c.name;
        EXPECT_EQ(found->isReadOnly(), c.readOnly) << c.name;
        EXPECT_TRUE(found->isReady()) << c.name;
    }
    const LogicalDevice* boot = FManager->findLogicalDevice(ld("sda1").c_str());
    ASSERT_NE(boot, nullptr);
    ASSERT_EQ(boot->getMountPointCount(), 1u);
    EXPECT_EQ(boot->getMountPoint(0), FBoot);
    EXPECT_EQ(FManager->findLogicalDevice(ld("sdc1").c_str())->getDeviceType(), ldtRemovableDisk);
    // A disk holds a path when one of its volumes does.
    EXPECT_TRUE(FManager->findPhysicalDevice(pd("sda").c_str())->containsPath((FBoot + "/EFI").c_str()));
    // /EFI is not created under the mount point, so containsPath has to judge by the path alone.
    // sdb shares dm-0 with sda, but the path lies on sda1 and must not be credited to it.
    EXPECT_FALSE(FManager->findPhysicalDevice(pd("sdb").c_str())->containsPath((FBoot + "/EFI").c_str()));
}

// A device is listed only if both the manager's switch and the filter allow it. Each row sets the
// three switches and perhaps a filter, rescans the same manager and compares both lists.
TEST_F(Rescan, SwitchesAndFilterDecideWhatIsListed)
{
    struct Case
    {
        const char* name;
        bool floppies;
        bool optical;
        bool loop;
        std::function<void(ListFilter&)> filter; // empty: no filter
        // Kernel names in the expected order; the loop below turns them into identifiers.
        std::vector<std::string> physical;
        std::vector<std::string> logical;
    };
    // Leaving out a floppy or optical drive does not remove its volume, which is why most rows
    // expect this same list.
    const std::vector<std::string> allVolumes{"sdc1", "sda1", "sda2", "sr0", "fd0", "dm-0"};
    const std::vector<Case> cases = {
        {"defaults", false, true, false, {}, {"sdc", "sdb", "sda", "sr0"}, allVolumes},
        {"floppies", true, true, false, {}, {"sdc", "sdb", "sda", "sr0", "fd0"}, allVolumes},
        {"no optical drives", false, false, false, {}, {"sdc", "sdb", "sda"}, allVolumes},
        {"loop devices", false, true, true, {}, {"sdc", "sdb", "sda", "sr0", "loop0"},
         {"sdc1", "sda1", "sda2", "sr0", "fd0", "dm-0", "loop0"}},
        {"filter without objections", false, true, false, [](ListFilter&) {}, {"sdc", "sdb", "sda", "sr0"},
         allVolumes},
        {"filter refuses floppies", true, true, false, [](ListFilter& f) { f.FFloppies = false; },
         {"sdc", "sdb", "sda", "sr0"}, allVolumes},
        {"filter refuses optical drives", false, true, false, [](ListFilter& f) { f.FOpticalDrives = false; },
         {"sdc", "sdb", "sda"}, allVolumes},
        {"filter allows what the switch does not", false, false, false, [](ListFilter& f) { f.FFloppies = true; },
         {"sdc", "sdb", "sda"}, allVolumes},
        // The drive's medium goes with the drive: without it the drive finds no volume.
        {"filter leaves out a disk and volumes", false, true, false,
         [this](ListFilter& f) {
             // The disk is named by its bare path and the volumes by identifier. dm-0 stays listed
             // although sdb and the volume sda2, which it is made of, are both left out, and sr0
             // vanishes from the disks too because its volume is refused.
             f.FLeftOut = {FSys.sysPathOf("sdb"), ld("sda2"), ld("sr0")};
         },
         {"sdc", "sda"}, {"sdc1", "sda1", "fd0", "dm-0"}},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, while the manager keeps a pointer to it. The next pass
        // replaces that pointer before rescanning.
        ListFilter filter;
        if (c.filter)
            c.filter(filter);
        // All switches are set in each row, since the manager is shared and would otherwise keep
        // those of the row before.
        FManager->setIncludeFloppies(c.floppies);
        FManager->setIncludeOpticalDrives(c.optical);
        FManager->setIncludeLoopDevices(c.loop);
        FManager->setDeviceFilter(c.filter ? &filter : nullptr);
        FManager->rescanDevices();
        std::vector<std::string> physical;
        std::vector<std::string> logical;
        for (const std::string& name : c.physical)
            physical.push_back(pd(name));
        for (const std::string& name : c.logical)
            logical.push_back(ld(name));
        EXPECT_EQ(physicalIdentifiers(), physical) << c.name;
        EXPECT_EQ(logicalIdentifiers(), logical) << c.name;
        if (c.filter)
        {
            // Disks are asked about by their bare instance id, volumes by identifier.
            for (const std::string& asked : filter.FAskedPhysical)
                EXPECT_EQ(asked.rfind("/devices/", 0), 0u) << c.name << ": " << asked;
            for (const std::string& asked : filter.FAskedLogical)
                EXPECT_EQ(asked.rfind("LD:/devices/", 0), 0u) << c.name << ": " << asked;
            // Makes sure the loop above had something to check; with no questions recorded it
            // would pass without testing anything.
            EXPECT_FALSE(filter.FAskedLogical.empty()) << c.name;
        }
    }
    // The last row's filter is already destroyed, so the manager must not be left pointing at it.
    FManager->setDeviceFilter(nullptr);
}

// Nothing in the tree changes between the two rescans, so the lists must be equal as text while
// the objects behind them are new.
TEST_F(Rescan, RescansGiveEqualListsOfNewDevices)
{
    FManager->setIncludeFloppies(true);
    FManager->rescanDevices();
    const std::vector<std::string> physical = physicalIdentifiers();
    const std::vector<std::string> logical = logicalIdentifiers();
    // Kept only to compare addresses; after the next rescan these two must not be dereferenced.
    const PhysicalDevice* oldDisk = FManager->findPhysicalDevice(pd("sda").c_str());
    const LogicalDevice* oldVolume = FManager->findLogicalDevice(ld("sda1").c_str());
    Utils::BlockReader* reader = nullptr;
    // Opened before the second rescan from a volume object which that rescan replaces.
    ASSERT_EQ(FManager->findLogicalDevice(ld("sda1").c_str())->createBlockReader(&reader), ErrorCodes::resOK);

    FManager->rescanDevices();
    EXPECT_EQ(physicalIdentifiers(), physical);
    EXPECT_EQ(logicalIdentifiers(), logical);
    // The same devices, as new objects: what was kept from before is not
    // one of them.
    const PhysicalDevice* newDisk = FManager->findPhysicalDevice(pd("sda").c_str());
    const LogicalDevice* newVolume = FManager->findLogicalDevice(ld("sda1").c_str());
    ASSERT_NE(newDisk, nullptr);
    ASSERT_NE(newVolume, nullptr);
    // The addresses are bound to differ only if the old objects still exist while the new ones are
    // made. If they were freed first, the allocator could hand out the same memory again.
    EXPECT_NE(newDisk, oldDisk);
    EXPECT_NE(newVolume, oldVolume);
    for (uint32_t i = 0; i < FManager->getPhysicalDeviceCount(); ++i)
        EXPECT_NE(FManager->getPhysicalDevice(i), oldDisk);
    for (uint32_t i = 0; i < FManager->getLogicalDeviceCount(); ++i)
        EXPECT_NE(FManager->getLogicalDevice(i), oldVolume);

    // A reader holds its own descriptor: it outlives the rescan.
    std::vector<uint8_t> block(512);
    // Reads one block of 512 bytes from the start of sda1, after the object that made the reader
    // has been replaced.
    EXPECT_EQ(reader->read(0, 1, block.data()), ErrorCodes::resOK);
    FManager->releaseBlockReader(reader);
    // Releasing null must be accepted, for readers and for writers.
    FManager->releaseBlockReader(nullptr);
    FManager->releaseBlockWriter(nullptr);
}

TEST_F(Rescan, LookupsAreExact)
{
    FManager->rescanDevices();
    const std::string disk = pd("sda");
    const std::string volume = ld("sda1");
    ASSERT_NE(FManager->findPhysicalDevice(disk.c_str()), nullptr);
    ASSERT_NE(FManager->findLogicalDevice(volume.c_str()), nullptr);
    EXPECT_STREQ(FManager->findPhysicalDevice(disk.c_str())->getIdentifier(), disk.c_str());

    // Changes only the last letter, "sda" to "sdA", so a comparison that ignores case would find
    // the disk.
    std::string upper = disk;
    upper[upper.size() - 1] = 'A';
    // Near misses on every side: a volume's identifier, one character short, one too many, a
    // trailing slash, the path without its "PD:", and an empty string. The shortened and
    // lengthened ones catch a lookup that compares only a prefix.
    const std::string physicalMisses[] = {volume, upper, disk.substr(0, disk.size() - 1), disk + "1", disk + "/",
                                          disk.substr(3), ""};
    for (const std::string& miss : physicalMisses)
        EXPECT_EQ(FManager->findPhysicalDevice(miss.c_str()), nullptr) << miss;
    const std::string logicalMisses[] = {disk, volume.substr(0, volume.size() - 1), volume + " ", ""};
    for (const std::string& miss : logicalMisses)
        EXPECT_EQ(FManager->findLogicalDevice(miss.c_str()), nullptr) << miss;
    EXPECT_EQ(FManager->findPhysicalDevice(nullptr), nullptr);
    EXPECT_EQ(FManager->findLogicalDevice(nullptr), nullptr);
    // Even an identifier that names a listed disk finds nothing here, as there are no virtual
    // devices.
    EXPECT_EQ(FManager->findVirtualDevice(disk.c_str()), nullptr);

    // The count is the first index past the end, and UINT32_MAX would turn into -1 in a signed
    // comparison and slip past a simple upper check.
    for (uint32_t index : {FManager->getPhysicalDeviceCount(), FManager->getPhysicalDeviceCount() + 1, UINT32_MAX})
        EXPECT_EQ(FManager->getPhysicalDevice(index), nullptr) << index;
    for (uint32_t index : {FManager->getLogicalDeviceCount(), UINT32_MAX})
        EXPECT_EQ(FManager->getLogicalDevice(index), nullptr) << index;
    EXPECT_EQ(FManager->getVirtualDeviceCount(), 0u);
    EXPECT_EQ(FManager->getVirtualDevice(0), nullptr);
}

TEST_F(Rescan, LogsTheSystemAndTheDeviceMap)
{
    TestSupport::ScopedLogCapture capture;
    // Replaces the fixture's manager, which was made before the capture began, so that lines
    // logged while a manager is being made are caught too.
    FManager = std::make_unique<DeviceManagerImpl>(Platform::SysRoot(FDir.path()));
    FManager->rescanDevices();

    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines().front().level, Log::levInfo);
    EXPECT_EQ(capture.lines().front().message, "Version: " + Platform::kernelDescription());

    std::vector<std::string> map;
    bool inMap = false;
    for (const auto& line : capture.lines())
    {
        // Set at the first map header and not cleared again, so that the logical map after the
        // physical one is collected as well. Lines logged by other functions in between are left
        // out by the function name.
        inMap = inMap || line.message == "==BEGIN PHYSICAL DEVICE MAP==";
        if (inMap && line.function == "Devices::Linux::DeviceManagerImpl::rescanDevices")
            map.push_back(line.message);
    }
    // Two spaces mark a device and four what is tied to it. A mount point stands one level below
    // its volume: six spaces under a disk, four in the logical map, where it comes before the
    // disks. fd0 has nothing below it because its drive is not listed.
    const std::vector<std::string> expected = {
        "==BEGIN PHYSICAL DEVICE MAP==",
        "  " + pd("sdc"),
        "    " + ld("sdc1"),
        "  " + pd("sdb"),
        "    " + ld("dm-0"),
        "  " + pd("sda"),
        "    " + ld("sda1"),
        "      " + FBoot,
        "    " + ld("sda2"),
        "    " + ld("dm-0"),
        "  " + pd("sr0"),
        "    " + ld("sr0"),
        "==END PHYSICAL DEVICE MAP==",
        "==BEGIN LOGICAL DEVICE MAP==",
        "  " + ld("sdc1"),
        "    " + pd("sdc"),
        "  " + ld("sda1"),
        "    " + FBoot,
        "    " + pd("sda"),
        "  " + ld("sda2"),
        "    " + pd("sda"),
        "  " + ld("sr0"),
        "    " + pd("sr0"),
        "  " + ld("fd0"),
        "  " + ld("dm-0"),
        "    " + pd("sdb"),
        "    " + pd("sda"),
        "==END LOGICAL DEVICE MAP==",
    };
    EXPECT_EQ(map, expected);
}

// A saved tree whose device names climb out of its /dev (in uevent, or in a
// kernel name with "!" for "/") must not lead the rescan to a file beside the
// tree: such nodes are left out with a warning and nothing outside is opened.
TEST(RescanOfASavedTree, DeviceNamesThatLeaveTheTreeAreRefused)
{
    TestSupport::TempDir dir;
    // The tree is one level down in the temporary directory, so that "outside" lies beside it and
    // can be reached with "..".
    const std::string root = dir.file("machine");
    std::filesystem::create_directories(dir.file("outside"));
    const std::string victim = dir.file("outside/victim");
    // The unnamed stream closes at the end of this statement, so all 1048576 bytes are in the file
    // before the rescan starts.
    std::ofstream(victim) << std::string(1 << 20, 'v');

    FakeSysfs sys(root);
    // With each "!" read as "/", the name leads from machine/dev up two levels to outside/victim.
    // Its size of 2048 units is exactly that of the file, so a wrong size cannot be the reason for
    // leaving it out.
    FakeSysfs::Disk climbing = disk("..!..!outside!victim", sataDisk, 8, 32, 2048);
    climbing.withUevent = false;
    // Three ways out of the tree: sda2 has a relative DEVNAME, sdb an absolute one, and the third
    // disk only its kernel name. sda and sda1 are sound and must still be listed, although sda2 is
    // refused.
    sys.addDisk(disk("sda", sataDisk, 8, 0, 2000000))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 204800)
        .addPartition("sda", "sda2", 2, 8, 2, 206848, 1000000)
        .setFile("/sys" + sys.sysPathOf("sda2") + "/uevent", "MAJOR=8\nMINOR=2\nDEVNAME=../../outside/victim\n")
        .addDisk(disk("sdb", pataDisk, 8, 16, 4096))
        .setFile("/sys" + sys.sysPathOf("sdb") + "/uevent", "MAJOR=8\nMINOR=16\nDEVNAME=" + victim + "\n")
        .addDisk(climbing);

    TestSupport::RecordingDeviceIo io;
    // Installed before the manager exists, so that the opens it makes are recorded.
    Platform::ScopedDeviceIo installed(io);
    TestSupport::ScopedLogCapture capture;
    DeviceManagerImpl manager{Platform::SysRoot(root)};
    manager.rescanDevices();

    // Without any open the loop below would have nothing to check and would pass.
    ASSERT_FALSE(io.FOpened.empty()) << "the rescan opens the nodes it keeps";
    // Each path is normalised first, since one with ".." in it could begin with the root and still
    // lead outside. The slash after the root keeps a sibling whose name merely starts with
    // "machine" from matching.
    for (const std::string& opened : io.FOpened)
        EXPECT_EQ(std::filesystem::path(opened).lexically_normal().string().rfind(root + "/", 0), 0u) << opened;
    EXPECT_NE(manager.findPhysicalDevice(("PD:" + sys.sysPathOf("sda")).c_str()), nullptr);
    EXPECT_NE(manager.findLogicalDevice(("LD:" + sys.sysPathOf("sda1")).c_str()), nullptr);
    EXPECT_EQ(manager.findLogicalDevice(("LD:" + sys.sysPathOf("sda2")).c_str()), nullptr);
    EXPECT_EQ(manager.findPhysicalDevice(("PD:" + sys.sysPathOf("sdb")).c_str()), nullptr);
    EXPECT_EQ(manager.findPhysicalDevice(("PD:" + sys.sysPathOf("..!..!outside!victim")).c_str()), nullptr);
    for (const std::string& name : {std::string("sda2"), std::string("sdb"), std::string("..!..!outside!victim")})
    {
        size_t refusals = 0;
        for (const auto& line : capture.lines())
            if (line.level == Log::levWarning && line.message.find("refusing " + sys.sysPathOf(name) + ":") == 0)
                ++refusals;
        // Exactly one warning for each node, even if it is met under several classes during the
        // rescan.
        EXPECT_EQ(refusals, 1u) << name;
    }
    // The victim still has its 1048576 bytes, so nothing has truncated or extended it.
    EXPECT_EQ(std::filesystem::file_size(victim), 1u << 20);
}

// The manager belongs to the caller, hence the unique_ptr. No rescan is run, so the three counts
// are 0 whatever devices the machine running the test has.
TEST(DeviceManagerFactory, MakesAnEmptyManagerOfThisSystem)
{
    const std::unique_ptr<Devices::DeviceManager> manager(Devices::DeviceManager::create());
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(dynamic_cast<DeviceManagerImpl*>(manager.get()), nullptr);
    EXPECT_EQ(manager->getPhysicalDeviceCount(), 0u);
    EXPECT_EQ(manager->getLogicalDeviceCount(), 0u);
    EXPECT_EQ(manager->getVirtualDeviceCount(), 0u);
}
