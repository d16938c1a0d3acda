#pragma once

#include "devices/DeviceInfo.h"
#include "devices/Linux/NodeAncestry.h"

#include <map>
#include <string>
#include <vector>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

class BlockTopology;
class NodeClassifier;
struct BlockNode;

// Fills the record of one block node enumerated under an interface class:
// its node path in every class it belongs to, its sections and what its
// ancestry says. Sections are in bytes from sysfs start and size (512-byte
// units whatever the sector size):
// - a partition: its own extent on its disk;
// - a disk: its volume partitions, or itself whole when it has none at all
//   (a whole-disk file system, or a disk that dm- or md volumes are made of);
// - dm- and md: the extents of the block devices below them;
// - optical and floppy drives: none (their volume is the drive itself).
// A dm or md device that leads back to itself through slaves/ (a damaged
// tree) or stacks deeper than a few levels ends with a warning.
class DeviceInfoReader
{
public:
    DeviceInfoReader(const Platform::SysRoot& root, const BlockTopology& topology, NodeClassifier& classifier);

    DeviceInfo read(EInterfaceClass interfaceClass, const BlockNode& node) const;

private:
    const NodeAncestry& ancestryOf(const BlockNode& disk) const;
    std::vector<DeviceSection> sectionsOf(const BlockNode& node) const;
    void appendExtentOf(const BlockNode& node, std::vector<DeviceSection>& sections) const;
    // `stack` holds the dm and md devices above `node`.
    void appendExtentOf(const BlockNode& node, std::vector<DeviceSection>& sections,
                        std::vector<const BlockNode*>& stack) const;
    bool extentOf(const BlockNode& node, DeviceSection& section) const;

    const Platform::SysRoot& FRoot;
    const BlockTopology& FTopology;
    NodeClassifier& FClassifier;
    // Read once per disk: its partitions hang from the same device.
    mutable std::map<std::string, NodeAncestry> FAncestries;
};

} // namespace Devices::Linux
