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

// Why a device grants less than reading and writing (see accessProblem), as
// the texts explain it to the user.
enum EAccessProblem : int32_t
{
    apNone = 0,           // read and write access
    apWriteProtected = 1, // the device itself refuses writing (a switch, a read-only node)
    apNeedsRights = 2,    // refused for want of rights: root rights would help
    apNotPermitted = 3,   // refused although the process has root rights (a sandbox, a locked device)
    apBusy = 4,           // held by someone else
    apGone = 5,           // the node or the device behind it is missing
    apRefused = 6,        // any other refusal
};

// Each writes the value's name; a value outside the enumeration is written as
// the enumeration's name in parentheses followed by the signed number:
// "(EBusType)12".
std::ostream& operator<<(std::ostream& out, EDeviceClass value);
std::ostream& operator<<(std::ostream& out, EPhysicalDeviceType value);
std::ostream& operator<<(std::ostream& out, ELogicalDeviceType value);
std::ostream& operator<<(std::ostream& out, EBusType value);
std::ostream& operator<<(std::ostream& out, EAccessProblem value);

} // namespace Devices
