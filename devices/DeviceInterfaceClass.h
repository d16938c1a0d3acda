#pragma once

#include <cstdint>
#include <ostream>

namespace Devices
{

// The six interface classes a rescan walks, in this order. Disk to floppy give
// physical devices, the two volume classes logical ones.
enum EInterfaceClass : int32_t
{
    icDisk = 0,
    icCDROM = 1,
    icWriteOnceDisk = 2,
    icFloppy = 3,
    icVolume = 4,
    icHiddenVolume = 5,
};

inline constexpr int32_t interfaceClassCount = 6;

// The class's GUID in its standard text form (lower case, no braces); the
// identity log descriptions show for the class. Null outside the table.
const char* interfaceClassGuid(EInterfaceClass interfaceClass);
// "disk", "CD-ROM", ...; null outside the table.
const char* interfaceClassName(EInterfaceClass interfaceClass);
bool isVolumeClass(EInterfaceClass interfaceClass);

// Writes the GUID text; a value outside the table as "(EInterfaceClass)" and its number.
std::ostream& operator<<(std::ostream& out, EInterfaceClass value);

} // namespace Devices
