#include "devices/Linux/DiskSequence.h"

#include "platform/DeviceIo.h"

#include <linux/fs.h>

#ifndef BLKGETDISKSEQ
#define BLKGETDISKSEQ _IOR(0x12, 128, __u64)
#endif

namespace Devices::Linux
{

std::string instanceIdOf(const std::string& sysPath, std::optional<uint64_t> diskSequence)
{
    return diskSequence ? sysPath + "@" + std::to_string(*diskSequence) : sysPath;
}

std::optional<uint64_t> diskSequenceOf(const std::string& identifier)
{
    const size_t at = identifier.rfind('@');
    if (at == std::string::npos || identifier.find('/', at) != std::string::npos)
        return std::nullopt;
    const std::string digits = identifier.substr(at + 1);
    if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    uint64_t value = 0;
    for (const char digit : digits)
    {
        const auto next = static_cast<uint64_t>(digit - '0');
        if (value > (UINT64_MAX - next) / 10)
            return std::nullopt;
        value = value * 10 + next;
    }
    return value;
}

namespace
{

// The instance id's path, without the list's prefix and the sequence,
// whatever it names.
std::string instancePathOf(const std::string& identifier)
{
    std::string path = identifier;
    if (path.rfind("PD:", 0) == 0 || path.rfind("LD:", 0) == 0)
        path.erase(0, 3);
    if (const size_t at = path.rfind('@'); at != std::string::npos && path.find('/', at) == std::string::npos)
        path.erase(at);
    return path;
}

bool isBelow(const std::string& path, const std::string& parent)
{
    return path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 && path[parent.size()] == '/';
}

} // namespace

bool identifiersOverlap(const std::string& first, const std::string& second)
{
    if (diskSequenceOf(first) != diskSequenceOf(second))
        return false;
    const std::string one = instancePathOf(first);
    const std::string other = instancePathOf(second);
    return one == other || isBelow(one, other) || isBelow(other, one);
}

std::string sysPathOf(const std::string& identifier)
{
    const std::string path = instancePathOf(identifier);
    return path.rfind("/devices/", 0) == 0 ? path : std::string();
}

int readDiskSequence(int fd, uint64_t& sequence)
{
    uint64_t value = 0;
    const int result = Platform::deviceIo().ioctl(fd, BLKGETDISKSEQ, &value);
    if (result < 0)
        return result;
    sequence = value;
    return 0;
}

} // namespace Devices::Linux
