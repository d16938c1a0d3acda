#pragma once

#include "devices/Linux/MountTable.h"
#include "devices/Linux/NodeAccess.h"
#include "devices/Linux/NodeQueries.h"
#include "platform/SysRoot.h"
#include "platform/VolumeProber.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Devices::Linux
{

class BlockTopology;
class DeviceInfoReader;
class NodeClassifier;

// What device discovery reads the machine through: the sysfs and device-node
// roots, the volume prober, the switch that lists loop devices and what the
// last rescan read of the machine (its block devices and mount table). The
// device manager owns one; its devices keep a reference to it for their
// refreshes.
//
// While probes are kept (the rescan of a device manager) every volume is
// probed and every device node opened at most once: the node records of every
// class and the devices built from them share the answers. Otherwise each
// question is asked afresh.
class DiscoveryContext final : public NodeQueries
{
public:
    // The running machine. Loop devices are listed when the environment
    // variable KIVAPX_INCLUDE_LOOP is "1".
    DiscoveryContext();
    explicit DiscoveryContext(const Platform::SysRoot& root);
    ~DiscoveryContext();
    DiscoveryContext(const DiscoveryContext&) = delete;
    DiscoveryContext& operator=(const DiscoveryContext&) = delete;

    const Platform::SysRoot& sysRoot() const override { return FSysRoot; }
    const MountTable& mountTable() const { return FMountTable; }
    int listPartitions(const std::string& nodePath, std::vector<Platform::PartitionEntry>& table) const override
    {
        return FVolumeProber.listPartitions(nodePath, table);
    }
    bool isMounted(const std::string& volumeName) const override { return FMountTable.isMounted(volumeName); }

    bool includeLoopDevices() const override { return FIncludeLoopDevices; }
    void setIncludeLoopDevices(bool include) { FIncludeLoopDevices = include; }

    // The first step of every rescan: reads the block devices and the mount
    // table afresh. The mount point map stays empty when the table cannot be
    // read.
    void beginRescan();
    // Keeps the answers of probeVolume and probeNode from now on, or forgets
    // them and asks the machine again.
    void keepProbes(bool keep);

    // The block devices, the classes they belong to and their records, as
    // the last beginRescan found them (read now when none was begun yet).
    const BlockTopology& topology() const;
    NodeClassifier& classifier() const;
    const DeviceInfoReader& infoReader() const;

    // The mount points the last rescan found for a volume name, sorted by bytes.
    void getMountPoints(const std::string& volumeName, std::vector<std::string>& mountPoints) const;
    // The volume name of the block device a source node ("/dev/sdc1") is,
    // empty when it is none.
    std::string volumeNameOfNode(const std::string& source) const;

    // The volume prober's answer for a node, kept for the rest of a rescan.
    int probeVolume(const std::string& nodePath, Platform::VolumeSignature& signature) const override;
    // While probes are kept: probes the volumes of these nodes side by side
    // (a probe mostly waits for its device), so that probeVolume finds their
    // answers kept. Otherwise nothing happens.
    void probeVolumesAtOnce(const std::vector<std::string>& nodePaths) const;
    // What opening a node shows (see probeNode), kept for the rest of a rescan.
    NodeProbe probeNode(const std::string& nodePath, const std::string& sysPath,
                        const std::string& diskSysPath) const;

    void describe(ObjectDescriber& d) const;

private:
    struct Discovery; // the topology, classifier and record reader of one rescan
    struct ProbedVolume
    {
        int FResult = 0;
        Platform::VolumeSignature FSignature;
    };

    void readMountTable();
    Discovery& discovery() const;

    Platform::SysRoot FSysRoot;
    Platform::VolumeProber FVolumeProber;
    MountTable FMountTable;
    bool FIncludeLoopDevices = false;
    mutable std::unique_ptr<Discovery> FDiscovery;
    bool FKeepProbes = false;
    mutable std::map<std::string, ProbedVolume> FProbedVolumes;
    mutable std::map<std::string, NodeProbe> FProbedNodes;
};

} // namespace Devices::Linux
