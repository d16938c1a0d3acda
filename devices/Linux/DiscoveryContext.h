#pragma once

#include "devices/Linux/MountTable.h"
#include "platform/SysRoot.h"
#include "platform/VolumeProber.h"

#include <string>
#include <vector>

class ObjectDescriber;

namespace Devices::Linux
{

// What device discovery reads the machine through: the sysfs and device-node
// roots, the volume prober, the mount point map of the last rescan and the
// switch that lists loop devices. The device manager owns one; its devices
// keep a reference to it for their refreshes.
class DiscoveryContext
{
public:
    // The running machine. Loop devices are listed when the environment
    // variable KIVAPX_INCLUDE_LOOP is "1".
    DiscoveryContext();
    explicit DiscoveryContext(const Platform::SysRoot& root);

    const Platform::SysRoot& sysRoot() const { return FSysRoot; }
    const Platform::VolumeProber& volumeProber() const { return FVolumeProber; }
    const MountTable& mountTable() const { return FMountTable; }

    bool includeLoopDevices() const { return FIncludeLoopDevices; }
    void setIncludeLoopDevices(bool include) { FIncludeLoopDevices = include; }

    // Reads the mount table afresh: the first step of every rescan. The map
    // stays empty when the table cannot be read.
    void buildMountPointMap();
    // The mount points the last build found for a volume name, sorted by bytes.
    void getMountPoints(const std::string& volumeName, std::vector<std::string>& mountPoints) const;
    // The volume name of the block device a source node ("/dev/sdc1") is,
    // empty when it is none.
    std::string volumeNameOfNode(const std::string& source) const;

    void describe(ObjectDescriber& d) const;

private:
    Platform::SysRoot FSysRoot;
    Platform::VolumeProber FVolumeProber;
    MountTable FMountTable;
    bool FIncludeLoopDevices = false;
};

} // namespace Devices::Linux
