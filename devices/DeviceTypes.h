#pragma once

#include <cstdint>
#include <ostream>

namespace Devices
{

// The printed names are the system's vocabulary (settings names, report
// values): never rename a value.

enum EDeviceClass : int32_t
{
    dcUnknown = 0,
    dcPhysical = 1,
    dcLogical = 2,
    dcVirtual = 3,
};

enum EPhysicalDeviceType : int32_t
{
    pdtUnknown = 0,
    pdtFixedDisk = 1,
    pdtRemovableDisk = 2,
    pdtCDDVD = 3,
    pdtFloppy = 4,
    pdtOther = 5,
};

enum ELogicalDeviceType : int32_t
{
    ldtUnknown = 0,
    ldtFixedDisk = 1,
    ldtRemovableDisk = 2,
    ldtCDDVD = 3,
    ldtFloppy = 4,
    ldtOther = 5,
};

enum EBusType : int32_t
{
    btUnknown = 0,
    btATAPI = 1,
    btUSB = 2,
    btFireWire = 3,
    btSCSI = 4,
    btSATA = 5,
    btNVME = 6,
    btOFANVME = 7,
    btFloppy = 8,
    btLoopback = 9,
    btOther = 10,
};

// Each writes the value's name; a value outside the enumeration is written as
// the enumeration's name in parentheses followed by the signed number:
// "(EBusType)12".
std::ostream& operator<<(std::ostream& out, EDeviceClass value);
std::ostream& operator<<(std::ostream& out, EPhysicalDeviceType value);
std::ostream& operator<<(std::ostream& out, ELogicalDeviceType value);
std::ostream& operator<<(std::ostream& out, EBusType value);

} // namespace Devices
