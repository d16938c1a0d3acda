#pragma once

#include <cstdint>

namespace Devices
{
class DeviceManager;
}

namespace FuzzSupport
{

// Reads every property of every listed device, as the device grid and the
// report do, and aborts where the list breaks its promises: identifiers in
// byte order and unique, lookups finding what the list holds, texts never
// null, ties between disks and volumes that name listed devices. A sum of
// what was read, so that nothing is optimised away.
uint64_t walkDeviceList(const Devices::DeviceManager& manager);

} // namespace FuzzSupport
