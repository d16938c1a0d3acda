// The access probe on this machine's own block devices. Only devices whose
// sysfs transport takes no pass-through request are opened (virtio disks and
// a loop device the test attaches itself), so a fault can only show as a
// request that reaches the seam, never as a command on a real drive.

#include "devop/DeviceOperationManager.h"

#include "devop/DeviceTransport.h"
#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DevOp;
using TestSupport::RecordingDeviceIo;

namespace
{

// The transport sysfs shows for a node, read the way the manager reads it.
bool takesNoPassThrough(const Platform::SysRoot& root, const std::string& node)
{
    struct stat status{};
    if (::stat(node.c_str(), &status) != 0 || !S_ISBLK(status.st_mode))
        return false;
    DeviceTransport transport;
    if (transport.read(root, status) != 0)
        return false;
    return !transport.reaches(routeATA) && !transport.reaches(routeSCSI) && !transport.reaches(routeNVMe);
}

} // namespace

TEST(RealDeviceProbe, DevicesWithoutPassThroughGetNoRequest)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to open block devices";

    TestSupport::BlankLoopDevice loop(8 << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();

    const Platform::SysRoot root;
    std::vector<std::string> nodes = {loop.path()};
    std::vector<std::string> names;
    root.listDirectory("/block", names);
    for (const std::string& name : names)
        if (name.rfind("vd", 0) == 0 && takesNoPassThrough(root, root.devPath(name)))
            nodes.push_back(root.devPath(name));

    RecordingDeviceIo io;
    io.ownNode(loop.path());
    Platform::ScopedDeviceIo installed(io);
    for (const std::string& node : nodes)
    {
        SCOPED_TRACE(node);
        ASSERT_TRUE(takesNoPassThrough(root, node));
        io.FRequests.clear();
        DeviceOperationManager manager(root, node, false);
        // Found without a route; a device this machine does not let us open
        // (as a sandbox may) is refused before any probe.
        if (node == loop.path())
        {
            EXPECT_EQ(manager.getPersistentResult(), ErrorCodes::resInvalidRequestType);
        }
        EXPECT_NE(manager.getPersistentResult(), ErrorCodes::resOK);
        EXPECT_EQ(manager.getDeviceType(), dtUnknown);
        EXPECT_TRUE(io.FRequests.empty()) << io.FRequests.size() << " requests";
    }
}
