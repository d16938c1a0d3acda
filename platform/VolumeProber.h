#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Platform
{

// What a volume's own superblock says of it. Empty texts when the probe found
// nothing (an unformatted volume).
struct VolumeSignature
{
    std::string FType;  // "ext4", "vfat", "ntfs" ...
    std::string FLabel;
    std::string FUUID;  // as libblkid writes it ("1234-ABCD", "0123456789ABCDEF", ...)
    std::string FUsage; // "filesystem", "raid", "crypto", "other"
    std::string FVersion; // "FAT16", "1.0" ...: a FAT's width is told only here

    void describe(ObjectDescriber& d) const;
};

// One entry of a partition table, in 512-byte units as sysfs counts.
struct PartitionEntry
{
    int32_t FNumber = 0; // the kernel's partition number
    uint64_t FStart = 0;
    uint64_t FSize = 0;
    bool FExtended = false; // a DOS extended container
    bool FLogical = false;  // a logical drive inside one

    void describe(ObjectDescriber& d) const;
};

// Reads superblocks and partition tables through libblkid. Works on device
// nodes and on image files alike. Failures return -errno and never log.
class VolumeProber
{
public:
    // 0 also when nothing was found (the signature then stays empty); -errno
    // when the node cannot be opened or read.
    int probeVolume(const std::string& path, VolumeSignature& signature) const;
    // The partition table at the start of the node; 0 with an empty list when
    // there is none.
    int listPartitions(const std::string& path, std::vector<PartitionEntry>& partitions) const;
};

} // namespace Platform
