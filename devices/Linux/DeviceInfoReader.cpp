/*
 * Builds the DeviceInfo record of one block node for a requested interface class. Names and
 * identity come from the node itself, device paths from the classes it belongs to, and bus, driver
 * and parent details from the ancestry of its disk. The sections take the longest path: sectionsOf
 * decides which nodes stand for the device, appendExtentOf follows mapped devices down to real
 * extents, and extentOf turns sysfs numbers into bytes. Ancestries are kept for the life of the
 * reader, so a reader is as fresh as the topology it was built with.
 */
#include "devices/Linux/DeviceInfoReader.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/NodeAncestry.h"
#include "devices/Linux/NodeClassifier.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"

#include <algorithm>

namespace Devices::Linux
{

namespace
{

// dm and md devices may stack (a file system on LVM on RAID); deeper than
// this is a loop in a damaged tree.
constexpr int32_t maximumStackDepth = 8;

} // namespace

DeviceInfoReader::DeviceInfoReader(const Platform::SysRoot& root, const BlockTopology& topology,
                                   NodeClassifier& classifier)
    : FRoot(root), FTopology(topology), FClassifier(classifier)
{
}

DeviceInfo DeviceInfoReader::read(EInterfaceClass interfaceClass, const BlockNode& node) const
{
    DeviceInfo info;
    info.FGUID = interfaceClass;
    info.FInstanceID = node.instanceId();
    info.FSysPath = node.FSysPath;
    info.FPhysicalDeviceObjectName = node.FName;
    info.FClass = node.FDevType;
    info.FVolumeName = node.volumeName();

    // The requested class is recorded in FGUID alone; the path is entered under each class the
    // classifier reports for the node.
    const std::vector<EInterfaceClass> classes = FClassifier.classesOf(node);
    for (EInterfaceClass member : classes)
        info.pathsOf(member).insert(FRoot.devPath(node.FDevName));
    info.FSections = sectionsOf(node);

    // When the topology knows no disk for the node, its own ancestry is used instead.
    const BlockNode* disk = FTopology.diskOf(node);
    const NodeAncestry& ancestry = ancestryOf(disk ? *disk : node);
    info.FEnumeratorName = ancestry.FBusToken;
    info.FDriverName = ancestry.FDriver;
    info.FParentAddress = ancestry.FParentAddress;
    info.FUSBVendorID = ancestry.FUSBVendorID;
    info.FUSBProductID = ancestry.FUSBProductID;
    // A partition hangs from its disk, a disk from the device it belongs to.
    info.FParentID = node.FIsPartition && disk ? disk->instanceId() : ancestry.FParentID;
    return info;
}

// Returns a reference into FAncestries. It stays valid as later disks are added, because inserting
// into a std::map does not move existing entries.
const NodeAncestry& DeviceInfoReader::ancestryOf(const BlockNode& disk) const
{
    const auto found = FAncestries.find(disk.FName);
    if (found != FAncestries.end())
        return found->second;
    // The right side runs before the map slot is created, so a throw in readAncestry leaves no
    // empty entry to be found later.
    return FAncestries[disk.FName] = readAncestry(FRoot, disk);
}

// The order of the tests matters: a partition is settled first, so a partition on a mapped device
// gives its own extent and is not followed through slaves/.
std::vector<DeviceSection> DeviceInfoReader::sectionsOf(const BlockNode& node) const
{
    std::vector<DeviceSection> sections;
    if (node.FIsPartition)
    {
        appendExtentOf(node, sections);
        return sections;
    }
    if (isOpticalName(node.FName) || isFloppyName(node.FName))
        return sections;
    if (Platform::isMappedBlockName(node.FName))
    {
        appendExtentOf(node, sections);
        return sections;
    }
    // A disk without a partition table is one stretch: its own file system,
    // or whatever a device-mapper or RAID volume made of it.
    if (FTopology.partitionsOf(node).empty())
    {
        appendExtentOf(node, sections);
        return sections;
    }
    // A disk that has partitions but no volume partitions ends up with an empty list, not with its
    // whole extent.
    for (const BlockNode* partition : FClassifier.volumePartitionsOf(node))
        appendExtentOf(*partition, sections);
    return sections;
}

void DeviceInfoReader::appendExtentOf(const BlockNode& node, std::vector<DeviceSection>& sections) const
{
    std::vector<const BlockNode*> stack;
    appendExtentOf(node, sections, stack);
}

void DeviceInfoReader::appendExtentOf(const BlockNode& node, std::vector<DeviceSection>& sections,
                                      std::vector<const BlockNode*>& stack) const
{
    // This is where the recursion ends: a partition or an unmapped device is measured itself. A
    // length of 0 is dropped without a warning.
    if (!Platform::isMappedBlockName(node.FName) || node.FIsPartition)
    {
        DeviceSection section;
        if (extentOf(node, section) && section.Length > 0)
            sections.push_back(section);
        return;
    }
    // A damaged tree may link a device below itself.
    if (std::find(stack.begin(), stack.end(), &node) != stack.end())
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::DeviceInfoReader::appendExtentOf")
            << "block devices below " << node.FSysPath << " lead back to it";
        return;
    }
    // Eight mapped devices may lie on the path. The eighth enters with a stack of 7, a ninth meets
    // a stack of 8 and is refused, while a plain disk below the eighth is still recorded, since it
    // returned above.
    if (static_cast<int32_t>(stack.size()) >= maximumStackDepth)
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::DeviceInfoReader::appendExtentOf")
            << "block devices stacked deeper than " << maximumStackDepth << " below " << node.FSysPath;
        return;
    }
    std::vector<std::string> slaves;
    FRoot.listDirectory(node.FSysPath + "/slaves", slaves);
    stack.push_back(&node);
    for (const std::string& slave : slaves)
    {
        // A slave the topology does not know is skipped, and a mapped device without usable slaves
        // adds nothing; its own size is no substitute.
        const BlockNode* below = FTopology.findByName(slave);
        if (below)
            appendExtentOf(*below, sections, stack);
    }
    // Popping keeps the stack to the current path. A device reached through two branches is
    // therefore no loop, and its extents are appended once per branch.
    stack.pop_back();
}

// Leaves the section untouched when it returns false. The start is checked for partitions alone,
// since a whole device counts from 0. With 512-byte units, a start of 2048 and a size of 1000 give
// offset 1048576 and length 512000.
bool DeviceInfoReader::extentOf(const BlockNode& node, DeviceSection& section) const
{
    if (node.FSizeError != 0)
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::DeviceInfoReader::extentOf")
            << "no size in " << node.FSysPath << ": " << Utils::errnoText(node.FSizeError);
        return false;
    }
    if (node.FIsPartition && node.FStartError != 0)
    {
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::DeviceInfoReader::extentOf")
            << "no start in " << node.FSysPath << ": " << Utils::errnoText(node.FStartError);
        return false;
    }
    const BlockNode* disk = FTopology.diskOf(node);
    // A disk number of -1 marks an extent whose disk is not in the topology.
    section.DiskNumber = disk ? disk->diskNumber() : -1;
    section.Offset = (node.FIsPartition ? node.FStart : 0) * sysfsUnit;
    section.Length = node.FSize * sysfsUnit;
    return true;
}

} // namespace Devices::Linux
