#include "devices/Linux/NodeClassifier.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/BlockTopology.h"
#include "platform/SysfsNode.h"

#include <algorithm>

namespace Devices::Linux
{

namespace
{

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The first characters after the prefix are digits: "sr0" but not "srx".
bool isNumbered(const std::string& name, const char* prefix)
{
    const size_t length = std::char_traits<char>::length(prefix);
    return startsWith(name, prefix) && name.size() > length && name[length] >= '0' && name[length] <= '9';
}

} // namespace

bool isOpticalName(const std::string& name)
{
    return isNumbered(name, "sr");
}

bool isFloppyName(const std::string& name)
{
    return isNumbered(name, "fd");
}

bool isLoopName(const std::string& name)
{
    return isNumbered(name, "loop");
}

NodeClassifier::NodeClassifier(const NodeQueries& queries, const BlockTopology& topology)
    : FQueries(queries), FTopology(topology)
{
}

bool NodeClassifier::isExcludedDisk(const BlockNode& disk) const
{
    const auto found = FExcludedDisks.find(disk.FName);
    if (found != FExcludedDisks.end())
        return found->second;
    return FExcludedDisks[disk.FName] = findExcludedDisk(disk);
}

bool NodeClassifier::findExcludedDisk(const BlockNode& disk) const
{
    const std::string& name = disk.FName;
    if (isNumbered(name, "ram") || isNumbered(name, "zram"))
        return true;
    if (isLoopName(name) && (!FQueries.includeLoopDevices() || !isAttachedLoop(disk)))
        return true;
    uint64_t hidden = 0;
    return FQueries.sysRoot().readNumber(disk.FSysPath + "/hidden", hidden) == 0 && hidden != 0;
}

bool NodeClassifier::isAttachedLoop(const BlockNode& loop) const
{
    // An unattached loop device has no backing file and nothing in it. One
    // attached to an empty file is still attached.
    return loop.FSizeError != 0 || loop.FSize != 0 || FQueries.sysRoot().exists(loop.FSysPath + "/loop/backing_file");
}

const std::vector<Platform::PartitionEntry>* NodeClassifier::partitionTableOf(const BlockNode& disk)
{
    auto found = FPartitionTables.find(disk.FName);
    if (found != FPartitionTables.end())
        return &found->second;
    std::vector<Platform::PartitionEntry> table;
    const std::string path = FQueries.sysRoot().devPath(disk.FDevName);
    if (const int result = FQueries.listPartitions(path, table); result < 0)
    {
        LOG_GLOBAL(Log::levDebug, "Devices::Linux::NodeClassifier::partitionTableOf")
            << "cannot read the partition table of " << path << ": " << Utils::errnoText(-result);
        FPartitionTables[disk.FName];
        return nullptr;
    }
    return &(FPartitionTables[disk.FName] = std::move(table));
}

bool NodeClassifier::isExtendedContainer(const BlockNode& partition)
{
    const BlockNode* disk = FTopology.diskOf(partition);
    if (!disk)
        return false;
    const auto cached = FPartitionTables.find(disk->FName);
    const std::vector<Platform::PartitionEntry>* table =
        cached != FPartitionTables.end() ? &cached->second : partitionTableOf(*disk);
    if (table && !table->empty())
    {
        for (const Platform::PartitionEntry& entry : *table)
            if (entry.FNumber == partition.FPartitionNumber)
                return entry.FExtended;
        return false;
    }
    // The table cannot be read (no privileges): the kernel shows a DOS
    // extended container as a primary entry of one sector's worth (two
    // 512-byte units, or one logical sector when that is larger).
    if (partition.FPartitionNumber < 1 || partition.FPartitionNumber > 4)
        return false;
    const uint64_t size = partition.FSize;
    if (partition.FSizeError != 0)
        return false;
    uint64_t logicalBlockSize = 512;
    FQueries.sysRoot().readNumber(disk->FSysPath + "/queue/logical_block_size", logicalBlockSize);
    const uint64_t stubSize = std::max<uint64_t>(2, logicalBlockSize / 512);
    return size > 0 && size <= stubSize;
}

bool NodeClassifier::carriesFileSystem(const BlockNode& disk)
{
    const auto found = FFileSystems.find(disk.FName);
    if (found != FFileSystems.end())
        return found->second;
    Platform::VolumeSignature signature;
    const std::string path = FQueries.sysRoot().devPath(disk.FDevName);
    const int result = FQueries.probeVolume(path, signature);
    if (result < 0)
        LOG_GLOBAL(Log::levDebug, "Devices::Linux::NodeClassifier::carriesFileSystem")
            << "cannot probe " << path << ": " << Utils::errnoText(-result);
    return FFileSystems[disk.FName] = result == 0 && signature.FUsage == "filesystem";
}

std::vector<const BlockNode*> NodeClassifier::volumePartitionsOf(const BlockNode& disk)
{
    std::vector<const BlockNode*> volumes;
    for (const BlockNode* partition : FTopology.partitionsOf(disk))
    {
        if (partition->FSizeError != 0 || partition->FSize == 0)
            continue;
        if (!isExtendedContainer(*partition))
            volumes.push_back(partition);
    }
    return volumes;
}

std::vector<const BlockNode*> NodeClassifier::nodesToProbe()
{
    std::vector<const BlockNode*> nodes;
    for (const BlockNode& node : FTopology.nodes())
    {
        if (node.FIsPartition || isExcludedDisk(node))
            continue;
        const std::vector<const BlockNode*> partitions = volumePartitionsOf(node);
        if (partitions.empty() && FTopology.partitionsOf(node).empty())
            nodes.push_back(&node);
        nodes.insert(nodes.end(), partitions.begin(), partitions.end());
    }
    return nodes;
}

const std::vector<EInterfaceClass>& NodeClassifier::classesOf(const BlockNode& node)
{
    const auto found = FClasses.find(node.FName);
    if (found != FClasses.end())
        return found->second;
    return FClasses[node.FName] = findClassesOf(node);
}

std::vector<EInterfaceClass> NodeClassifier::findClassesOf(const BlockNode& node)
{
    const BlockNode* disk = FTopology.diskOf(node);
    if (!disk || isExcludedDisk(*disk))
        return {};
    if (node.FIsPartition)
    {
        if (isExtendedContainer(node))
            return {};
        return {icVolume};
    }
    const std::string& name = node.FName;
    if (isOpticalName(name))
    {
        uint64_t type = 5;
        FQueries.sysRoot().readNumber(node.FSysPath + "/device/type", type);
        return {type == 4 ? icWriteOnceDisk : icCDROM, icVolume};
    }
    if (isFloppyName(name))
        return {icFloppy, icVolume};
    if (Platform::isMappedBlockName(name))
        return {icVolume};
    if (!FTopology.partitionsOf(node).empty())
        return {icDisk};
    if (FQueries.isMounted(node.volumeName()) || carriesFileSystem(node))
        return {icDisk, icVolume};
    return {icDisk};
}

bool NodeClassifier::belongsTo(const BlockNode& node, EInterfaceClass interfaceClass)
{
    const std::vector<EInterfaceClass>& classes = classesOf(node);
    return std::find(classes.begin(), classes.end(), interfaceClass) != classes.end();
}

} // namespace Devices::Linux
