#include "devices/DeviceTypes.h"


namespace Devices
{

namespace
{

template <size_t N>
std::ostream& printName(std::ostream& out, const char* const (&names)[N], int32_t value, const char* enumName)
{
    if (value >= 0 && static_cast<size_t>(value) < N)
        return out << names[value];
    // Decimal whatever base the stream is set to: the number is part of the name.
    const std::ios_base::fmtflags saved = out.flags();
    out << '(' << enumName << ')' << std::dec << std::noshowbase << std::noshowpos << value;
    out.flags(saved);
    return out;
}

const char* const deviceClassNames[] = {"dcUnknown", "dcPhysical", "dcLogical", "dcVirtual"};
const char* const physicalTypeNames[] = {"pdtUnknown",       "pdtFixedDisk", "pdtRemovableDisk",
                                         "pdtCDDVD",         "pdtFloppy",    "pdtOther"};
const char* const logicalTypeNames[] = {"ldtUnknown",       "ldtFixedDisk", "ldtRemovableDisk",
                                        "ldtCDDVD",         "ldtFloppy",    "ldtOther"};
const char* const busTypeNames[] = {"btUnknown", "btATAPI",   "btUSB",    "btFireWire",  "btSCSI",  "btSATA",
                                    "btNVME",    "btOFANVME", "btFloppy", "btLoopback", "btOther"};
const char* const accessProblemNames[] = {"apNone", "apWriteProtected", "apNeedsRights", "apNotPermitted",
                                          "apBusy", "apGone",           "apRefused"};

} // namespace

std::ostream& operator<<(std::ostream& out, EDeviceClass value)
{
    return printName(out, deviceClassNames, value, "EDeviceClass");
}

std::ostream& operator<<(std::ostream& out, EPhysicalDeviceType value)
{
    return printName(out, physicalTypeNames, value, "EPhysicalDeviceType");
}

std::ostream& operator<<(std::ostream& out, ELogicalDeviceType value)
{
    return printName(out, logicalTypeNames, value, "ELogicalDeviceType");
}

std::ostream& operator<<(std::ostream& out, EBusType value)
{
    return printName(out, busTypeNames, value, "EBusType");
}

std::ostream& operator<<(std::ostream& out, EAccessProblem value)
{
    return printName(out, accessProblemNames, value, "EAccessProblem");
}

} // namespace Devices
