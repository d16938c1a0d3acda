#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// What a bound loop device reads: its backing file, from which byte of it,
// and at most how many bytes (0: to the file's end), as sysfs tells it. A
// loop device remapped while bound (LOOP_SET_STATUS64: another offset or
// limit) keeps its disk sequence, so only this tells the two apart.
struct LoopMapping
{
    std::string backingFile;
    uint64_t offset = 0;
    uint64_t sizeLimit = 0;
    bool operator==(const LoopMapping&) const = default;
};

// The sysfs folder of the loop disk that the node at `sysPath` is, or that
// the partition at `sysPath` lies on; the empty text for a node of another
// kind.
std::string loopDiskOf(const Platform::SysRoot& root, const std::string& sysPath);

// The mapping of the loop disk whose sysfs folder is `diskPath`; none when it
// is bound to no file (detached) or sysfs cannot tell.
std::optional<LoopMapping> readLoopMapping(const Platform::SysRoot& root, const std::string& diskPath);

// "file /img/a.img from byte 0, at most 1048576 bytes", for log lines.
std::string mappingText(const std::optional<LoopMapping>& mapping);

} // namespace Devices::Linux
