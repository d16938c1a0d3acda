// The shipped device icons on a real loop disk and its volume, through the
// program's controller on the shipped data. Needs root to attach a loop
// device; skips itself otherwise.

#include "app/KIVController.h"
#include "devices/DeviceManager.h"
#include "tests/app/DefaultOEMData.h"
#include "tests/app/TestKIVController.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/PartitionedLoop.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{

// Compares path and class together, so a disk and a volume cannot be mistaken for each other.
// Returns the first match in list order, or null when there is none.
KIVDevice* byPath(KIVController& controller, const std::string& path, Devices::EDeviceClass deviceClass)
{
    for (int index = 0; index < controller.getDeviceCount(); ++index)
    {
        KIVDevice* device = controller.getDevice(index);
        if (device->getPath() == path && device->getDevice()->getDeviceClass() == deviceClass)
            return device;
    }
    return nullptr;
}

TEST(DefaultOEMLoop, ALoopDiskAndItsVolumeAreListedWithTheirIcons)
{
    const std::string reason = TestSupport::loopSkipReason({"losetup", "sfdisk", "partx", "mkfs.ext4"});
    if (!reason.empty())
        GTEST_SKIP() << reason;

    TestSupport::TempDir dir;
    // The partition starts at sector 2048, which is 1 MiB in at 512 bytes a sector, and the image
    // is 32u << 20 = 33554432 bytes, so there is room for a small file system.
    const TestSupport::PartitionedLoop loop(
        dir.file("disk.img"),
        {.table = "label: dos\nstart=2048,type=83\n", .partitions = 1, .imageBytes = 32u << 20});
    ASSERT_TRUE(loop.available()) << loop.reason();
    ASSERT_TRUE(TestSupport::formatExt4(loop.disk() + "p1", "kivoem", "0e1e2e3e-4e5e-6e7e-8e9e-aebecedeeefe"));

    {
        // The inner scope ends the controller first, then restores the variable, both while the
        // loop device is still attached.
        TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");
        AppTest::KIVSandbox run({.oemFile = AppTest::builtOEMPath()});
        // Replaces the scripted manager with the real one, so the refresh scans the machine. It
        // has to come before that refresh.
        run->setDeviceManagerFactory(&Devices::DeviceManager::create);
        run->refreshDevices();
        KIVDevice* disk = byPath(*run, loop.disk(), Devices::dcPhysical);
        KIVDevice* volume = byPath(*run, loop.disk() + "p1", Devices::dcLogical);
        ASSERT_NE(disk, nullptr);
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(run->getDeviceIconName(disk), "/UI/Config/DeviceList/Icons/20Loop/Image");
        EXPECT_EQ(run->getDeviceIconName(volume), "/UI/Config/DeviceList/Icons/80Volume/Image");
        // 48 is the width of the shipped images; a null or substitute bitmap would show here even
        // if the name were right.
        EXPECT_EQ(disk->getIcon().GetWidth(), 48);
        EXPECT_EQ(volume->getIcon().GetWidth(), 48);
    }
}

} // namespace
