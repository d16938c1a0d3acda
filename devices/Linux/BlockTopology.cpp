#include "devices/Linux/BlockTopology.h"

#include "core/Paths.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/DiskSequence.h"
#include "platform/SysRoot.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace Devices::Linux
{

namespace
{

bool parseDecimal(const std::string& text, uint32_t& value)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    if (number > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// The KEY=value lines of a uevent file.
std::string ueventValue(const std::string& uevent, const std::string& key)
{
    std::istringstream lines(uevent);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return {};
}

} // namespace

bool parseVolumeName(const std::string& text, uint32_t& major, uint32_t& minor)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    return parseDecimal(text.substr(0, colon), major) && parseDecimal(text.substr(colon + 1), minor);
}

std::string volumeNameOf(uint32_t major, uint32_t minor)
{
    return std::to_string(major) + ":" + std::to_string(minor);
}

std::string BlockNode::instanceId() const
{
    return instanceIdOf(FSysPath, FDiskSequence);
}

std::string BlockNode::volumeName() const
{
    return volumeNameOf(FMajor, FMinor);
}

int32_t BlockNode::diskNumber() const
{
    return static_cast<int32_t>((FMajor << 20) | (FMinor & 0xFFFFFu));
}

void BlockNode::describe(ObjectDescriber& d) const
{
    d.field("FName", FName);
    d.field("FSysPath", FSysPath);
    d.field("FDiskName", FDiskName);
    d.field("FDevName", FDevName);
    d.field("FDevType", FDevType);
    d.field("FPartitionNumber", FPartitionNumber);
    d.field("FMajor", FMajor);
    d.field("FMinor", FMinor);
    d.field("FDiskSequence", FDiskSequence ? std::to_string(*FDiskSequence) : std::string());
}

BlockTopology::BlockTopology(const Platform::SysRoot& root)
{
    std::vector<std::string> names;
    if (const int result = root.listDirectory("/block", names); result < 0)
    {
        LOG_GLOBAL(Log::levError, "Devices::Linux::BlockTopology::BlockTopology")
            << "cannot list " << root.sysPath("/block") << ": " << Utils::errnoText(-result);
        return;
    }
    for (const std::string& name : names)
        addDisk(root, name);
    for (size_t index = 0; index < FNodes.size(); ++index)
    {
        FIndexOfName.emplace(FNodes[index].FName, index);
        FIndexOfVolumeName.emplace(FNodes[index].volumeName(), index);
    }
}

void BlockTopology::addDisk(const Platform::SysRoot& root, const std::string& name)
{
    std::string sysPath;
    if (const int result = root.resolve("/block/" + name, sysPath); result < 0)
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::BlockTopology::addDisk")
            << "cannot resolve /block/" << name << ": " << Utils::errnoText(-result);
        return;
    }
    BlockNode disk;
    if (!readNode(root, sysPath, disk))
        return;
    disk.FDiskName = disk.FName;
    if (uint64_t sequence = 0; root.readNumber(sysPath + "/diskseq", sequence) == 0)
        disk.FDiskSequence = sequence;
    if (disk.FDevType.empty())
        disk.FDevType = "disk";

    std::vector<BlockNode> partitions;
    std::vector<std::string> entries;
    root.listDirectory(sysPath, entries);
    for (const std::string& entry : entries)
    {
        // The kernel names a partition after its disk ("sda1", "nvme0n1p2");
        // the other entries are attributes and folders of the disk itself.
        if (entry.size() <= disk.FName.size() || entry.compare(0, disk.FName.size(), disk.FName) != 0)
            continue;
        const std::string partitionPath = sysPath + "/" + entry;
        uint64_t number = 0;
        if (root.readNumber(partitionPath + "/partition", number) < 0)
            continue;
        BlockNode partition;
        if (!readNode(root, partitionPath, partition))
            continue;
        partition.FIsPartition = true;
        partition.FPartitionNumber = static_cast<int32_t>(number);
        partition.FStartError = -root.readNumber(partitionPath + "/start", partition.FStart);
        partition.FDiskName = disk.FName;
        partition.FDiskSequence = disk.FDiskSequence;
        if (partition.FDevType.empty())
            partition.FDevType = "partition";
        partitions.push_back(partition);
    }
    // By name "sda10" would come before "sda2".
    std::sort(partitions.begin(), partitions.end(), [](const BlockNode& a, const BlockNode& b) {
        return a.FPartitionNumber != b.FPartitionNumber ? a.FPartitionNumber < b.FPartitionNumber : a.FStart < b.FStart;
    });
    FNodes.push_back(disk);
    FNodes.insert(FNodes.end(), partitions.begin(), partitions.end());
}

bool BlockTopology::readNode(const Platform::SysRoot& root, const std::string& sysPath, BlockNode& node) const
{
    node.FSysPath = sysPath;
    node.FName = Files::fileName(sysPath);
    std::string dev;
    const int result = root.readAttribute(sysPath + "/dev", dev);
    if (result < 0 || !parseVolumeName(dev, node.FMajor, node.FMinor))
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::BlockTopology::readNode")
            << "no device number in " << sysPath << "/dev: "
            << (result < 0 ? Utils::errnoText(-result) : "'" + dev + "'");
        return false;
    }
    node.FSizeError = -root.readNumber(sysPath + "/size", node.FSize);
    std::string uevent;
    root.readAttribute(sysPath + "/uevent", uevent);
    node.FDevName = ueventValue(uevent, "DEVNAME");
    node.FDevType = ueventValue(uevent, "DEVTYPE");
    if (node.FDevName.empty())
    {
        // Without uevent (saved trees) the node is named as the kernel names it,
        // "!" standing for "/" in sysfs names.
        node.FDevName = node.FName;
        std::replace(node.FDevName.begin(), node.FDevName.end(), '!', '/');
    }
    // Discovery opens the node read-write: a name that climbs out of the
    // device folder would lead it to any file of the machine.
    if (!Platform::SysRoot::isDeviceName(node.FDevName))
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::BlockTopology::readNode")
            << "refusing " << sysPath << ": its device name '" << node.FDevName << "' leads outside "
            << root.devDir();
        return false;
    }
    return true;
}

const BlockNode* BlockTopology::findByName(const std::string& name) const
{
    const auto found = FIndexOfName.find(name);
    return found == FIndexOfName.end() ? nullptr : &FNodes[found->second];
}

const BlockNode* BlockTopology::findByVolumeName(const std::string& volumeName) const
{
    const auto found = FIndexOfVolumeName.find(volumeName);
    return found == FIndexOfVolumeName.end() ? nullptr : &FNodes[found->second];
}

const BlockNode* BlockTopology::diskOf(const BlockNode& node) const
{
    return node.FIsPartition ? findByName(node.FDiskName) : &node;
}

std::vector<const BlockNode*> BlockTopology::partitionsOf(const BlockNode& disk) const
{
    std::vector<const BlockNode*> partitions;
    for (const BlockNode& node : FNodes)
        if (node.FIsPartition && node.FDiskName == disk.FName)
            partitions.push_back(&node);
    return partitions;
}

void BlockTopology::describe(ObjectDescriber& d) const
{
    d.field("FNodes", FNodes);
}

} // namespace Devices::Linux
