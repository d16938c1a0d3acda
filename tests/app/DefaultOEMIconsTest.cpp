// The shipped device icons chosen for real device wrappers, and the
// program's controller started on the shipped data.

#include "app/DeviceIcons.h"
#include "app/KIVController.h"
#include "app/Operation/KIVDevice.h"
#include "core/Regex.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"
#include "tests/app/DefaultOEMData.h"
#include "tests/app/TestKIVController.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{

using AppTest::ScriptedDeviceManager;

// The reference points into the tree that builtOEM() keeps for the whole run, so the tests can
// hold on to it and to the subgroups below it.
const OEM::Group& icons()
{
    return *AppTest::builtOEM().root()->group("UI/Config/DeviceList/Icons");
}

// Checks the shape of the data itself, without DeviceIcons: an Image at index 0, then at most one
// pattern, and no nested groups.
TEST(DefaultOEMIcons, EachSubgroupHoldsItsImageAndPatternsThatCompile)
{
    for (int32_t i = 0; i < icons().groupCount(); ++i)
    {
        const OEM::Group& icon = *icons().group(i);
        SCOPED_TRACE(icon.name());
        EXPECT_EQ(icon.groupCount(), 0);
        EXPECT_EQ(icon.value(0)->name(), "Image");
        EXPECT_EQ(icon.value(0)->valueType(), OEMValueType::Binary);
        // Starts at 1 because index 0 is the Image checked above.
        for (int32_t v = 1; v < icon.valueCount(); ++v)
        {
            // An ASSERT, so a value of another type ends the test before getString() is called on
            // it.
            ASSERT_EQ(icon.value(v)->valueType(), OEMValueType::String) << "only patterns beside the Image";
            Utils::Regex regex;
            EXPECT_TRUE(regex.compile(icon.value(v)->getString(), false, false)) << icon.value(v)->getString();
        }
        EXPECT_LE(icon.valueCount(), 2);
    }
}

// A device of a class no icon names: neither disk nor volume.
class ScriptedOtherDevice : public AppTest::ScriptedPhysicalDevice
{
public:
    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcVirtual; }
};

// Wraps a device that is neither a disk nor a volume, for which the physical and logical wrappers
// do not fit.
class PlainKIVDevice : public KIVDevice
{
public:
    explicit PlainKIVDevice(Devices::Device* device) : KIVDevice(device) {}
};

// The number at the front of an icon's name sets its rank, since entries are tried in name order.
// The USB optical drive shows it: it is on the USB bus, yet it gets 10Optical because that comes
// before 30USB.
TEST(DefaultOEMIcons, EachKindOfDeviceGetsItsPicture)
{
    DeviceIcons table;
    table.initFromOEM(icons());
    // The cases below reach each of these ten icons at least once, so a new shipped icon needs a
    // new case as well as a new count.
    ASSERT_EQ(table.getEntryCount(), 10u);

    ScriptedDeviceManager manager;
    // The manager holds the scripted device and the wrapper only points to it, so the manager is
    // declared before any wrapper is made and outlives them all.
    auto disk = [&](const char* id, Devices::EBusType bus, Devices::EPhysicalDeviceType type) {
        auto& device = manager.addDisk(id);
        device.bus = bus;
        device.type = type;
        return std::make_unique<KIVPhysicalDevice>(&device);
    };
    auto volume = [&](const char* id, Devices::ELogicalDeviceType type) {
        auto& device = manager.addVolume(id);
        device.type = type;
        return std::make_unique<KIVLogicalDevice>(&device);
    };
    ScriptedOtherDevice other;
    other.common.identifier = "other0";
    PlainKIVDevice otherWrapper(&other);

    const struct
    {
        const char* what;
        // A function rather than a finished wrapper, so a device is added to the manager when its
        // row runs.
        std::function<std::unique_ptr<KIVDevice>()> make;
        const char* icon;
    } cases[] = {
        {"USB disk", [&] { return disk("sdb", Devices::btUSB, Devices::pdtFixedDisk); }, "30USB"},
        {"USB stick", [&] { return disk("sdc", Devices::btUSB, Devices::pdtRemovableDisk); }, "30USB"},
        {"NVMe disk", [&] { return disk("nvme0n1", Devices::btNVME, Devices::pdtFixedDisk); }, "40NVMe"},
        {"NVMe over fabrics", [&] { return disk("nvme1n1", Devices::btOFANVME, Devices::pdtFixedDisk); }, "40NVMe"},
        {"SATA disk", [&] { return disk("sda", Devices::btSATA, Devices::pdtFixedDisk); }, "60Disk"},
        {"loop disk", [&] { return disk("loop0", Devices::btLoopback, Devices::pdtFixedDisk); }, "20Loop"},
        {"optical drive", [&] { return disk("sr0", Devices::btATAPI, Devices::pdtCDDVD); }, "10Optical"},
        {"USB optical drive", [&] { return disk("sr1", Devices::btUSB, Devices::pdtCDDVD); }, "10Optical"},
        {"card reader", [&] { return disk("mmcblk0", Devices::btOther, Devices::pdtRemovableDisk); }, "50Removable"},
        {"disc in the drive", [&] { return volume("sr0-disc", Devices::ldtCDDVD); }, "11OpticalMedium"},
        {"volume on a card", [&] { return volume("mmcblk0p1", Devices::ldtRemovableDisk); }, "70RemovableVolume"},
        {"volume on a disk", [&] { return volume("sda1", Devices::ldtFixedDisk); }, "80Volume"},
        {"volume on a loop disk", [&] { return volume("loop0p1", Devices::ldtFixedDisk); }, "80Volume"},
        {"device of another class", [&] { return std::unique_ptr<KIVDevice>(); }, "99Any"},
    };
    const OEM::Group& rootGroup = *AppTest::builtOEM().root();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KIVDevice> made = c.make();
        // The last row makes no wrapper; the null stands for otherWrapper, which lives on the
        // stack and not in the manager.
        const KIVDevice* device = made ? made.get() : &otherWrapper;
        const std::string name = table.getIconName(device);
        // For the SATA disk this expects /UI/Config/DeviceList/Icons/60Disk/Image: the path of the
        // value, not just the name of the group.
        EXPECT_EQ(name, std::string("/UI/Config/DeviceList/Icons/") + c.icon + "/Image");
        EXPECT_TRUE(table.getIcon(device).IsOk());
        // The report looks the name up from the root.
        ASSERT_TRUE(rootGroup.hasValue(name)) << name;
        EXPECT_EQ(rootGroup.value(name)->valueType(), OEMValueType::Binary);
    }
}

// The program's controller on the shipped data: no value it reads is missing.
TEST(DefaultOEMIcons, TheControllerStartsOnTheShippedDataWithNothingMissing)
{
    // Starts before the sandbox, so what the controller logs while it starts is captured too.
    TestSupport::ScopedLogCapture capture;
    AppTest::KIVSandbox run({.oemFile = AppTest::builtOEMPath()});
    // The script is set once the controller is up; the refresh below is what brings its two
    // devices into the list.
    run->script = [](ScriptedDeviceManager& manager) {
        manager.addDisk("sda").volumes = {"sda1"};
        manager.addVolume("sda1");
    };
    ASSERT_TRUE(run->isInitialized());
    run->refreshDevices();
    ASSERT_EQ(run->getDeviceCount(), 2);
    // Disks come before volumes in the list, so index 0 is sda and index 1 is sda1.
    EXPECT_EQ(run->getDeviceIconName(run->getDevice(0)), "/UI/Config/DeviceList/Icons/60Disk/Image");
    EXPECT_EQ(run->getDeviceIconName(run->getDevice(1)), "/UI/Config/DeviceList/Icons/80Volume/Image");
    // Stopped before the lines are read, so that anything logged during shutdown is checked as
    // well.
    run.stop();
    for (const auto& line : capture.lines())
    {
        // The two texts are looked for apart from the level, so a missing value fails the test
        // even when it is logged below levError.
        EXPECT_EQ(line.message.find("Missing OEM Value"), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find("not found in"), std::string::npos) << line.message;
        EXPECT_LT(line.level, Log::levError) << line.function << ": " << line.message;
    }
}

} // namespace
