#include "devices/LogicalDevice.h"

#include "core/ObjectDescriber.h"

namespace Devices
{

void LogicalDevice::describe(ObjectDescriber& d) const
{
    Device::describe(d);
    d.field("DeviceType", getDeviceType());
    d.field("VolumeLabel", getVolumeLabel());
    d.field("VolumeSerial", getVolumeSerial());
    d.field("Formatted", isFormatted());
    d.field("FreeBlockCount", getFreeBlockCount());
    d.field("UsedBlockCount", getUsedBlockCount());
    d.field("FreeReservedBlockCount", getFreeReservedBlockCount());
}

} // namespace Devices
