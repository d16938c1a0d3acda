// The identify step on this machine's own disks. Only disks whose sysfs
// transport takes no pass-through request are asked (virtio disks and a loop
// device the test attaches itself), so a fault can only show as a request
// that reaches the seam, never as a command on a real drive.

#include "devices/Linux/HardwareIdentification.h"

#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace Devices;
using Devices::Linux::HardwareIdentification;

namespace
{

class RecordingDeviceIo : public Platform::SystemDeviceIo
{
public:
    int ioctl(int fd, unsigned long request, void* argument) override
    {
        FRequests.push_back(request);
        return SystemDeviceIo::ioctl(fd, request, argument);
    }
    std::vector<unsigned long> FRequests;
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
    TestSupport::TempDir folder;
    TestSupport::makeImage(folder.file("disk.img"), 8 << 20);
    TestSupport::LoopDevice loop(folder.file("disk.img"));
    if (!loop.available())
        GTEST_SKIP() << loop.reason();

    const Platform::SysRoot root;
    std::vector<std::string> names;
    ASSERT_EQ(root.listDirectory("/block", names), 0);
    RecordingDeviceIo io;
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
