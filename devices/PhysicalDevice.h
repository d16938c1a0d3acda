#pragma once

#include "devices/Device.h"

namespace Devices
{

// A disk or drive as the system's device tree shows it.
class PhysicalDevice : public Device
{
public:
    virtual EPhysicalDeviceType getDeviceType() const = 0;
    virtual const char* getHardwareVendor() const = 0;
    virtual const char* getHardwareModel() const = 0;
    virtual const char* getHardwareSerial() const = 0;
    virtual const char* getHardwareRevision() const = 0;
    // Lower-case hex digits, may be empty.
    virtual const char* getMediaSerial() const = 0;
    virtual bool isDevicePresent() const = 0;
    virtual bool isMediaPresent() const = 0;
    virtual EBusType getBusType() const = 0;
    virtual uint32_t getLogicalDeviceCount() const = 0;
    // Null when index is not below the count.
    virtual const char* getLogicalDeviceIdentifier(uint32_t index) const = 0;
    virtual int32_t getPortNumber() const = 0;
    // 0 when not a USB device.
    virtual uint16_t getUSBVID() const = 0;
    virtual uint16_t getUSBPID() const = 0;

    void describe(ObjectDescriber& d) const override;
};

} // namespace Devices
