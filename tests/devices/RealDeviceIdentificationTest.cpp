// The identify step on this machine's own disks. Only disks whose sysfs
// transport takes no pass-through request are asked (virtio disks and a loop
// device the test attaches itself), so a fault can only show as a request
// that reaches the seam, never as a command on a real drive.

#include "devices/DeviceFilter.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/Linux/HardwareIdentification.h"
#include "devices/PhysicalDevice.h"

#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace Devices;
using Devices::Linux::HardwareIdentification;
using TestSupport::RecordingDeviceIo;

namespace
{

// Lets a rescan build devices for virtio disks, one loop device and the
// volumes on them only, so that it opens nobody else's device.
class OwnDisksFilter : public DeviceFilter
{
public:
    explicit OwnDisksFilter(std::string loopSysPath) : FLoop(std::move(loopSysPath)) {}

    bool includePhysical(const char* instanceId) override { return allowed(instanceId); }
    bool includeLogical(const char* identifier) override
    {
        const std::string text = identifier;
        return text.rfind("LD:", 0) == 0 && allowed(text.substr(3));
    }
    bool includeFloppies() override { return false; }
    bool includeOpticalDrives() override { return false; }

private:
    bool allowed(const std::string& instanceId) const
    {
        // The disk's sequence number, where the kernel gives one, follows the path.
        const std::string sysPath = instanceId.substr(0, instanceId.find('@', instanceId.rfind('/')));
        if (sysPath == FLoop || sysPath.rfind(FLoop + "/", 0) == 0)
            return true;
        const std::string name = sysPath.substr(sysPath.rfind('/') + 1);
        return Platform::busTokenOf(sysPath, name) == "virtio";
    }

    std::string FLoop;
};

std::string baseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(RealDeviceIdentification, DisksWithoutPassThroughGetNoRequest)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to open block devices";
    TestSupport::BlankLoopDevice loop(8 << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();

    const Platform::SysRoot root;
    std::vector<std::string> names;
    ASSERT_EQ(root.listDirectory("/block", names), 0);
    RecordingDeviceIo io;
    io.ownNode(loop.path());
    Platform::ScopedDeviceIo installed(io);
    size_t asked = 0;
    for (const std::string& name : names)
    {
        std::string sysPath;
        if (root.resolve("/block/" + name, sysPath) != 0)
            continue;
        const std::string bus = Platform::busTokenOf(sysPath, name);
        const bool ours = root.devPath(name) == loop.path();
        // Besides our own loop device only virtio disks, which take no
        // pass-through request at all, are opened.
        if (!ours && bus != "virtio")
            continue;
        SCOPED_TRACE(name + " on " + (bus.empty() ? std::string("no bus") : bus));
        ++asked;
        io.FRequests.clear();
        HardwareIdentification identification(root, root.devPath(name), sysPath);
        std::string vendor = "v", model = "m", serial = "s", revision = "r";
        EBusType busType = btOther;
        identification.identify(vendor, model, serial, revision, busType);
        EXPECT_TRUE(io.FRequests.empty()) << io.FRequests.size() << " requests";
        EXPECT_EQ(model, "m");
        EXPECT_EQ(busType, btOther);
        EXPECT_EQ(baseName(sysPath), name);
    }
    EXPECT_GE(asked, 1u); // at least our own loop device
}

TEST(RealDeviceIdentification, RescanOfVirtioAndLoopDisksSendsNoPassThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to open block devices";
    TestSupport::BlankLoopDevice loop(8 << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    const std::string loopName = loop.path().substr(loop.path().rfind('/') + 1);
    const std::string loopSysPath = "/devices/virtual/block/" + loopName;

    RecordingDeviceIo io;
    io.ownNode(loop.path());
    Platform::ScopedDeviceIo installed(io);
    OwnDisksFilter filter(loopSysPath);
    Linux::DeviceManagerImpl manager{Platform::SysRoot()};
    manager.setIncludeLoopDevices(true);
    manager.setDeviceFilter(&filter);
    ASSERT_EQ(manager.rescanDevices(), ErrorCodes::resOK);

    const PhysicalDevice* own = nullptr;
    for (uint32_t index = 0; index < manager.getPhysicalDeviceCount(); ++index)
        if (manager.getPhysicalDevice(index)->getUniquePath() == loop.path())
            own = manager.getPhysicalDevice(index);
    ASSERT_NE(own, nullptr) << loop.path();
    EXPECT_EQ(own->getUniquePath(), loop.path());
    EXPECT_EQ(own->getBusType(), btLoopback);
    EXPECT_TRUE(own->isReady());
    EXPECT_EQ(own->getBlockCount() * own->getBlockSize(), uint64_t{8} << 20);
    EXPECT_STREQ(own->getHardwareModel(), "");
    EXPECT_STREQ(own->getMediaSerial(), "");
    // The devices were opened through the seam, and none was sent a command.
    EXPECT_EQ(io.FOpened.count(loop.path()), 1u);
    EXPECT_TRUE(io.FPassThrough.empty()) << io.FPassThrough.size() << " commands, the first to "
                                         << io.FPassThrough.front();
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
    {
        const PhysicalDevice& device = *manager.getPhysicalDevice(i);
        EXPECT_TRUE(device.getBusType() == btLoopback || device.getBusType() == btOther) << device.getIdentifier();
    }
    EXPECT_TRUE(io.FOpen.empty()) << io.FOpen.size() << " descriptors left open";
}
