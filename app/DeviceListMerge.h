#pragma once

#include <functional>
#include <vector>

class KIVLogicalDevice;
class KIVPhysicalDevice;

namespace Devices
{
class Device;
class DeviceManager;
} // namespace Devices

// Brings the wrapper vectors in line with a freshly scanned manager: a kept
// device keeps its wrapper object and place (pointed at the new object), a
// new one is appended, one that is gone or no longer accepted is deleted and
// its gap closed. `include` runs once per reported device and once more per
// wrapper kept.
void mergeDeviceList(const Devices::DeviceManager& manager, const std::function<bool(Devices::Device*)>& include,
                     std::vector<KIVPhysicalDevice*>& physical, std::vector<KIVLogicalDevice*>& logical);
