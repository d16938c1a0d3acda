#include "devices/Linux/VolumeSerial.h"

#include <cctype>

namespace Devices::Linux
{

std::string volumeSerialFromUuid(const std::string& fileSystemType, const std::string& uuid)
{
    std::string digits;
    for (char c : uuid)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (digits.size() < 8)
        return {};
    const std::string serial = fileSystemType == "ntfs" ? digits.substr(digits.size() - 8) : digits.substr(0, 8);
    return serial.substr(0, 4) + ":" + serial.substr(4);
}

} // namespace Devices::Linux
