#pragma once

#include "devices/DeviceInfo.h"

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
class DeviceInfoReader
{
public:
    DeviceInfoReader(const Platform::SysRoot& root, const BlockTopology& topology, NodeClassifier& classifier);

    DeviceInfo read(EInterfaceClass interfaceClass, const BlockNode& node) const;

private:
    std::vector<DeviceSection> sectionsOf(const BlockNode& node) const;
    void appendExtentOf(const BlockNode& node, std::vector<DeviceSection>& sections, int32_t depth) const;
    bool extentOf(const BlockNode& node, DeviceSection& section) const;

    const Platform::SysRoot& FRoot;
    const BlockTopology& FTopology;
    NodeClassifier& FClassifier;
};

} // namespace Devices::Linux
