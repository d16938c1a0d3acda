#pragma once

#include "devices/DeviceInterfaceClass.h"
#include "devices/Linux/NodeQueries.h"
#include "platform/VolumeProber.h"

#include <map>
#include <string>
#include <vector>

namespace Devices::Linux
{

class BlockTopology;
struct BlockNode;

// Decides which interface classes a block node belongs to:
// - disk: every whole disk except optical (sr), floppy (fd), device-mapper
//   (dm-), software RAID (md), RAM disks (ram, zram), hidden disks and loop
//   devices unless they are asked for;
// - CD-ROM / write-once disk: sr by its SCSI peripheral type (5 / 4);
// - floppy: fd;
// - volume: every partition of a listed disk except DOS extended containers,
//   every sr and fd (the medium), dm- and md, and a whole disk without
//   partitions that carries a file system or is mounted.
// Loop devices that are not attached to anything are no disks at all.
// Partition tables, superblocks and the classes of a node are found once per
// classifier.
class NodeClassifier
{
public:
    NodeClassifier(const NodeQueries& queries, const BlockTopology& topology);

    const std::vector<EInterfaceClass>& classesOf(const BlockNode& node);
    bool belongsTo(const BlockNode& node, EInterfaceClass interfaceClass);

    // A whole disk that is left out with everything on it.
    bool isExcludedDisk(const BlockNode& disk) const;
    bool isAttachedLoop(const BlockNode& loop) const;
    bool isExtendedContainer(const BlockNode& partition);
    bool carriesFileSystem(const BlockNode& disk);
    // The partitions that are volumes: not containers, not empty.
    std::vector<const BlockNode*> volumePartitionsOf(const BlockNode& disk);
    // Every node whose volume a rescan probes: the volume partitions and the
    // whole disks without partitions of the disks that are not left out.
    std::vector<const BlockNode*> nodesToProbe();

private:
    std::vector<EInterfaceClass> findClassesOf(const BlockNode& node);
    bool findExcludedDisk(const BlockNode& disk) const;
    const std::vector<Platform::PartitionEntry>* partitionTableOf(const BlockNode& disk);

    const NodeQueries& FQueries;
    const BlockTopology& FTopology;
    std::map<std::string, std::vector<Platform::PartitionEntry>> FPartitionTables;
    std::map<std::string, bool> FFileSystems;
    std::map<std::string, std::vector<EInterfaceClass>> FClasses;
    mutable std::map<std::string, bool> FExcludedDisks;
};

// Kinds of whole disks by their kernel names.
bool isOpticalName(const std::string& name);
bool isFloppyName(const std::string& name);
bool isLoopName(const std::string& name);

} // namespace Devices::Linux
