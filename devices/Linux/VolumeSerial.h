#pragma once

#include <string>

namespace Devices::Linux
{

// The volume serial number in the form "XXXX:XXXX" (upper-case hex digits)
// from the UUID text libblkid gives for a file system: NTFS keeps the low 32
// bits of its 64-bit serial (the last eight hex digits), every other file
// system its first eight hex digits ("1234-ABCD" for FAT and exFAT, the start
// of the UUID for ext4). Empty when the UUID has fewer than eight hex digits.
std::string volumeSerialFromUuid(const std::string& fileSystemType, const std::string& uuid);

} // namespace Devices::Linux
