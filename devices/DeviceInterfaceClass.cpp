#include "devices/DeviceInterfaceClass.h"

namespace Devices
{

namespace
{

struct InterfaceClassEntry
{
    const char* FName;
    const char* FGuid;
};

const InterfaceClassEntry interfaceClasses[interfaceClassCount] = {
    {"disk", "53f56307-b6bf-11d0-94f2-00a0c91efb8b"},
    {"CD-ROM", "53f56308-b6bf-11d0-94f2-00a0c91efb8b"},
    {"write-once disk", "53f5630c-b6bf-11d0-94f2-00a0c91efb8b"},
    {"floppy", "53f56311-b6bf-11d0-94f2-00a0c91efb8b"},
    {"volume", "53f5630d-b6bf-11d0-94f2-00a0c91efb8b"},
    {"hidden volume", "7f108a28-9833-4b3b-b780-2c6b5fa5c062"},
};

const InterfaceClassEntry* entryOf(EInterfaceClass interfaceClass)
{
    if (interfaceClass < 0 || interfaceClass >= interfaceClassCount)
        return nullptr;
    return &interfaceClasses[interfaceClass];
}

} // namespace

const char* interfaceClassGuid(EInterfaceClass interfaceClass)
{
    const InterfaceClassEntry* entry = entryOf(interfaceClass);
    return entry ? entry->FGuid : nullptr;
}

const char* interfaceClassName(EInterfaceClass interfaceClass)
{
    const InterfaceClassEntry* entry = entryOf(interfaceClass);
    return entry ? entry->FName : nullptr;
}

bool isVolumeClass(EInterfaceClass interfaceClass)
{
    return interfaceClass == icVolume || interfaceClass == icHiddenVolume;
}

std::ostream& operator<<(std::ostream& out, EInterfaceClass value)
{
    if (const char* guid = interfaceClassGuid(value))
        return out << guid;
    const std::ios_base::fmtflags saved = out.flags();
    out << "(EInterfaceClass)" << std::dec << std::noshowbase << static_cast<int32_t>(value);
    out.flags(saved);
    return out;
}

} // namespace Devices
