#pragma once

#include "devices/DeviceInfo.h"

#include <cstdint>
#include <deque>

class ObjectDescriber;

namespace Devices::Linux
{

class DiscoveryContext;

// The block nodes of one interface class, as the context's last rescan found
// them: disks in kernel-name order, each followed by its partitions.
class DeviceEnumerator
{
public:
    DeviceEnumerator(EInterfaceClass interfaceClass, const DiscoveryContext& context);

    uint32_t getCount() const { return static_cast<uint32_t>(FDevices.size()); }
    // Null when index is not below the count.
    const DeviceInfo* getDevice(uint32_t index) const { return index < FDevices.size() ? &FDevices[index] : nullptr; }

    void describe(ObjectDescriber& d) const;

private:
    std::deque<DeviceInfo> FDevices;
};

} // namespace Devices::Linux
