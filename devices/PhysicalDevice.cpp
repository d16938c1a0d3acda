#include "devices/PhysicalDevice.h"

#include "core/ObjectDescriber.h"

namespace Devices
{

void PhysicalDevice::describe(ObjectDescriber& d) const
{
    Device::describe(d);
    d.field("DeviceType", getDeviceType());
    d.field("HardwareVendor", getHardwareVendor());
    d.field("HardwareModel", getHardwareModel());
    d.field("HardwareSerial", getHardwareSerial());
    d.field("HardwareRevision", getHardwareRevision());
    d.field("MediaSerial", getMediaSerial());
    d.field("DevicePresent", isDevicePresent());
    d.field("MediaPresent", isMediaPresent());
    d.field("BusType", getBusType());
    d.field("PortNumber", getPortNumber());
    d.field("USBVID", getUSBVID());
    d.field("USBPID", getUSBPID());
}

} // namespace Devices
