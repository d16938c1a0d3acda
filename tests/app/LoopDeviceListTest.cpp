// The controller's device list on real loop devices: a partitioned image with
// a mounted ext4 and a FAT volume, and an unpartitioned ext4 image. Needs root
// to attach and mount; skips itself otherwise.

#include "app/KIVController.h"
#include "devices/DeviceManager.h"
#include "tests/app/TestKIVController.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/PartitionedLoop.h"
#include "tests/support/ScopedEnvironment.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using AppTest::KIVSandbox;
using AppTest::kivContent;
using TestSupport::shellQuoted;

// Settings for the sandbox: the device types to list and two icon rules. Only fixed disks and
// fixed volumes are included, and the remaining types are switched off explicitly rather than left
// to a default.
std::vector<TestSupport::OEMSetting> loopOEM()
{
    std::vector<TestSupport::OEMSetting> oem;
    for (const char* type : {"Unknown", "FixedDisk", "RemovableDisk", "CDDVD", "Floppy", "Other"})
    {
        const bool fixed = std::string(type) == "FixedDisk";
        oem.push_back({std::string("Settings/Devices/IncludePhysical") + type, OEMPayload(fixed)});
        oem.push_back({std::string("Settings/Devices/IncludeLogical") + type, OEMPayload(fixed)});
    }
    // Rule A has to match the exported value "btLoopback", so the pattern counts as found inside
    // the text and without regard to case. Volumes export no BusType, which leaves them to rule B.
    oem.push_back({"UI/Config/DeviceList/Icons/A/BusType", OEMPayload("loop")});
    // The two images differ in width, 8 and 12, so the test can tell from an icon's width which
    // rule chose it.
    oem.push_back({"UI/Config/DeviceList/Icons/A/Image", AppTest::pngPayload(8)});
    oem.push_back({"UI/Config/DeviceList/Icons/B/DeviceClass", OEMPayload("^dcLogical$")});
    oem.push_back({"UI/Config/DeviceList/Icons/B/Image", AppTest::pngPayload(12)});
    for (TestSupport::OEMSetting& setting : AppTest::iconOEM())
        oem.push_back(std::move(setting));
    return oem;
}

class LoopDeviceList : public ::testing::Test
{
protected:
    // A skip or a failed ASSERT returns from SetUp at once and the test body does not run, but
    // TearDown still does. Each step may therefore rely on those before it, while TearDown may not
    // assume that any of them happened.
    void SetUp() override
    {
        const std::string reason =
            TestSupport::loopSkipReason({"losetup", "sfdisk", "partx", "mkfs.ext4", "mkfs.vfat", "mount", "umount"});
        if (!reason.empty())
            GTEST_SKIP() << reason;

        FParts = std::make_unique<TestSupport::PartitionedLoop>(FDir.file("parts.img"));
        ASSERT_TRUE(FParts->available()) << FParts->reason();
        ASSERT_TRUE(TestSupport::formatExt4(FParts->disk() + "p1", "kivext", "6a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
        ASSERT_TRUE(TestSupport::formatVfat(FParts->disk() + "p2", "KIVFAT", "2468ACE0"));
        FMountPoint = FDir.file("mnt");
        std::filesystem::create_directories(FMountPoint);
        ASSERT_EQ(TestSupport::runQuietly("mount -t ext4 " + shellQuoted(FParts->disk() + "p1") + " " +
                                          shellQuoted(FMountPoint)),
                  0);
        // Set only after the mount succeeded, so that TearDown does not try to unmount a directory
        // that was never mounted.
        FMounted = true;

        FWhole = attachExt4("whole.img", "kivwhole", "11111111-2222-3333-4444-555555555555");
        ASSERT_TRUE(FWhole && FWhole->available());
    }

    // Unmounts before the members are destroyed, while the loop device under the file system is
    // still attached.
    void TearDown() override
    {
        if (FMounted)
            TestSupport::runQuietly("umount " + shellQuoted(FMountPoint));
    }

    // Returns null when formatting fails. A device that could not be attached still comes back as
    // an object, so callers must check both the pointer and available().
    std::unique_ptr<TestSupport::LoopDevice> attachExt4(const std::string& file, const std::string& label,
                                                       const std::string& uuid)
    {
        const std::string image = FDir.file(file);
        TestSupport::makeImage(image, 16 * 1024 * 1024);
        if (!TestSupport::formatExt4(image, label, uuid))
            return nullptr;
        return std::make_unique<TestSupport::LoopDevice>(image);
    }

    // Compares the class as well as the path, so a volume listed under the path of an
    // unpartitioned disk is not taken for the disk itself. Returns null when nothing matches.
    static KIVDevice* byPath(KIVController& controller, const std::string& path, Devices::EDeviceClass deviceClass)
    {
        for (int index = 0; index < controller.getDeviceCount(); ++index)
        {
            KIVDevice* device = controller.getDevice(index);
            if (device->getPath() == path && device->getDevice()->getDeviceClass() == deviceClass)
                return device;
        }
        return nullptr;
    }

    // Compares addresses, not paths: it finds this very wrapper, or gives -1 if the controller no
    // longer lists it.
    static int indexOf(KIVController& controller, const KIVDevice* device)
    {
        for (int index = 0; index < controller.getDeviceCount(); ++index)
            if (controller.getDevice(index) == device)
                return index;
        return -1;
    }

    static std::string variable(const KIVDevice* device, const std::string& name)
    {
        Translation::VariableSet vars;
        device->exportVariables(vars);
        return vars.find(name);
    }

    // Declared first and so destroyed last: the loop devices, whose images lie in this directory,
    // go before it does.
    TestSupport::TempDir FDir;
    // As a member it is constructed before SetUp and the test body, so it is in place before the
    // controller first lists devices.
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<TestSupport::PartitionedLoop> FParts;
    std::unique_ptr<TestSupport::LoopDevice> FWhole;
    std::string FMountPoint;
    bool FMounted = false;
};

TEST_F(LoopDeviceList, ListsTheDisksAndVolumesAndFollowsDetachAndAttach)
{
    KIVSandbox run(kivContent(loopOEM()));
    // The factory must be set before the refresh, because the refresh is what fills the list
    // searched below.
    run->setDeviceManagerFactory(&Devices::DeviceManager::create);
    run->refreshDevices();

    const std::string parts = FParts->disk();
    KIVDevice* disk = byPath(*run, parts, Devices::dcPhysical);
    KIVDevice* ext = byPath(*run, parts + "p1", Devices::dcLogical);
    KIVDevice* fat = byPath(*run, parts + "p2", Devices::dcLogical);
    KIVDevice* whole = byPath(*run, FWhole->path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(fat, nullptr);
    ASSERT_NE(whole, nullptr);

    EXPECT_EQ(variable(disk, "BusType"), "btLoopback");
    EXPECT_EQ(variable(disk, "PhysicalDeviceType"), "pdtFixedDisk");
    EXPECT_EQ(variable(disk, "LogicalDeviceCount"), "2");
    EXPECT_EQ(disk->getLogicalDeviceCount(), 2);
    // A count of 2 shows only that the disk names two volumes; this shows that the first one can
    // also be resolved to a device.
    EXPECT_NE(disk->getLogicalDevice(0), nullptr);
    EXPECT_EQ(variable(ext, "MountPoint0"), FMountPoint);
    EXPECT_EQ(ext->getShortestMountPoint(), FMountPoint);
    EXPECT_EQ(variable(ext, "VolumeLabel"), "kivext");
    EXPECT_EQ(variable(fat, "VolumeLabel"), "KIVFAT");
    EXPECT_EQ(variable(fat, "MountPoint0"), "");
    // Width 8 means that rule A chose the icon for both disks, and width 12 below means rule B for
    // the volume.
    EXPECT_EQ(disk->getIcon().GetWidth(), 8);
    EXPECT_EQ(whole->getIcon().GetWidth(), 8);
    EXPECT_EQ(ext->getIcon().GetWidth(), 12);
    EXPECT_EQ(run->getDeviceIconName(fat), "/UI/Config/DeviceList/Icons/B/Image");

    // Detached: its wrappers go, ours keep object and order.
    const std::string wholePath = FWhole->path();
    // Detaches the device. From here on only the copied path may be used, since FWhole is empty
    // and the refresh may drop the wrapper that `whole` points to.
    FWhole.reset();
    run->refreshDevices();
    // Tests running beside this one may attach a device of their own under
    // the freed name at once: only ours must be gone.
    const std::string backing = "/sys/block/" + wholePath.substr(wholePath.rfind('/') + 1) + "/loop/backing_file";
    // For "/dev/loop9" the file read is /sys/block/loop9/loop/backing_file. It names the image
    // behind the device, which tells our disk from a newcomer under the same name. If the file
    // cannot be opened the text stays empty.
    std::string backingFile;
    std::getline(std::ifstream(backing), backingFile);
    if (byPath(*run, wholePath, Devices::dcPhysical) != nullptr)
    {
        EXPECT_NE(backingFile, FDir.file("whole.img")) << wholePath << " is still listed";
    }
    // Comparing pointers, not just paths, checks that a refresh keeps the wrapper of a device that
    // is still there, so pointers held elsewhere stay usable.
    EXPECT_EQ(byPath(*run, parts, Devices::dcPhysical), disk);
    EXPECT_EQ(byPath(*run, parts + "p1", Devices::dcLogical), ext);
    EXPECT_EQ(byPath(*run, parts + "p2", Devices::dcLogical), fat);
    EXPECT_LT(indexOf(*run, ext), indexOf(*run, fat));

    // Newly attached: appended after every disk listed before. Tests running
    // beside this one may attach disks of their own at the same moment, which
    // are new as well and may be listed after ours.
    std::vector<std::pair<const KIVDevice*, std::string>> listedBefore;
    // The path is stored beside the pointer because a new wrapper may be allocated at the address
    // of one dropped by the refresh; the address alone could then pass for a disk listed before.
    for (int index = 0; index < run->getPhysicalDeviceCount(); ++index)
        listedBefore.emplace_back(run->getPhysicalDevice(index), run->getPhysicalDevice(index)->getPath());
    std::unique_ptr<TestSupport::LoopDevice> late = attachExt4("late.img", "kivlate", "66666666-7777-8888-9999-aaaaaaaaaaaa");
    ASSERT_TRUE(late && late->available()) << (late ? late->reason() : "mkfs.ext4 failed");
    run->refreshDevices();
    KIVDevice* lateDisk = byPath(*run, late->path(), Devices::dcPhysical);
    ASSERT_NE(lateDisk, nullptr);
    bool lateSeen = false;
    for (int index = 0; index < run->getPhysicalDeviceCount(); ++index)
    {
        const KIVDevice* device = run->getPhysicalDevice(index);
        // Stays true from the new disk onward. With A and B listed before, the order A, B, late, X
        // passes because X is new too, whereas A, late, B fails at B.
        lateSeen = lateSeen || device == lateDisk;
        const bool wasListed = std::find(listedBefore.begin(), listedBefore.end(), std::make_pair(device, device->getPath()))
                               != listedBefore.end();
        EXPECT_FALSE(lateSeen && wasListed) << device->getPath() << ", listed before, comes after the new disk";
    }
    EXPECT_EQ(byPath(*run, parts, Devices::dcPhysical), disk);
}

} // namespace
