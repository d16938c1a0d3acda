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

std::string sysPathOf(const std::string& identifier)
{
    std::string path = identifier;
    if (path.rfind("PD:", 0) == 0 || path.rfind("LD:", 0) == 0)
        path.erase(0, 3);
    if (diskSequenceOf(path))
        path.erase(path.rfind('@'));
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
