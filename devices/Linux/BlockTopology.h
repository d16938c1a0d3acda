#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// The unit of sizes and starts in sysfs, whatever the disk's own block size.
inline constexpr uint64_t sysfsUnit = 512;

// One block device as sysfs shows it: a whole disk or one of its partitions.
struct BlockNode
{
    std::string FName;     // the kernel's name: "sda", "sda1", "nvme0n1p2"
    std::string FSysPath;  // sysfs device path: "/devices/pci0000:00/.../block/sda/sda1"
    std::string FDiskName; // the whole disk's name (its own for a disk)
    std::string FDevName;  // node name below /dev (DEVNAME of uevent)
    std::string FDevType;  // "disk" or "partition"
    bool FIsPartition = false;
    int32_t FPartitionNumber = -1; // -1 for a whole disk
    uint32_t FMajor = 0;
    uint32_t FMinor = 0;
    // sysfs size and (of a partition) start, in 512-byte units; the errno of
    // reading them, 0 when they were read.
    uint64_t FSize = 0;
    int FSizeError = 0;
    uint64_t FStart = 0;
    int FStartError = 0;
    // The disk's diskseq (a partition's is its disk's); none where sysfs has
    // no such attribute (older kernels, saved trees).
    std::optional<uint64_t> FDiskSequence;

    // The sysfs path with the disk sequence: what identifiers are made of.
    std::string instanceId() const;
    // "MAJ:MIN", the key of the mount table.
    std::string volumeName() const;
    // (major << 20) | minor: the number sections name their disk by.
    int32_t diskNumber() const;

    void describe(ObjectDescriber& d) const;
};

// Every block device of /sys/block with its partitions: disks in name order,
// each followed by its partitions in the disk's order (partition number, then
// start). Read once; a rescan builds a new one.
class BlockTopology
{
public:
    explicit BlockTopology(const Platform::SysRoot& root);

    const std::vector<BlockNode>& nodes() const { return FNodes; }
    const BlockNode* findByName(const std::string& name) const;
    const BlockNode* findByVolumeName(const std::string& volumeName) const;
    // The whole disk of a partition; a disk is its own.
    const BlockNode* diskOf(const BlockNode& node) const;
    std::vector<const BlockNode*> partitionsOf(const BlockNode& disk) const;

    void describe(ObjectDescriber& d) const;

private:
    void addDisk(const Platform::SysRoot& root, const std::string& name);
    bool readNode(const Platform::SysRoot& root, const std::string& sysPath, BlockNode& node) const;

    std::vector<BlockNode> FNodes;
    std::map<std::string, size_t> FIndexOfName;
    std::map<std::string, size_t> FIndexOfVolumeName;
};

// "MAJ:MIN" to its two numbers; false for any other text.
bool parseVolumeName(const std::string& text, uint32_t& major, uint32_t& minor);
std::string volumeNameOf(uint32_t major, uint32_t minor);

} // namespace Devices::Linux
