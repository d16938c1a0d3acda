#pragma once

#include "platform/SysRoot.h"
#include "platform/VolumeProber.h"

#include <string>
#include <vector>

namespace Devices::Linux
{

// What the node classifier asks of the machine beyond the block topology:
// the sysfs view, the loop switch, the partition tables, the volume probes and
// the mount table. The discovery context answers it; a test can answer it
// alone.
class NodeQueries
{
public:
    virtual ~NodeQueries() = default;

    virtual const Platform::SysRoot& sysRoot() const = 0;
    virtual bool includeLoopDevices() const = 0;
    // The prober's answers: 0, or a negative errno.
    virtual int listPartitions(const std::string& nodePath, std::vector<Platform::PartitionEntry>& table) const = 0;
    virtual int probeVolume(const std::string& nodePath, Platform::VolumeSignature& signature) const = 0;
    virtual bool isMounted(const std::string& volumeName) const = 0;
};

} // namespace Devices::Linux
