#pragma once

// Header only: it needs the devices library, which only the device tests link.

#include "devices/DeviceTypes.h"

#include <ostream>
#include <string>

namespace TestSupport
{

// What a device says about itself, compared and printed as one.
struct HardwareIdentity
{
    std::string vendor, model, serial, revision;
    Devices::EBusType bus = Devices::btUnknown;
    bool operator==(const HardwareIdentity&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HardwareIdentity& i)
{
    return out << "'" << i.vendor << "' '" << i.model << "' '" << i.serial << "' '" << i.revision << "' " << i.bus;
}

} // namespace TestSupport
