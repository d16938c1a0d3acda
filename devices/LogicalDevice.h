#pragma once

#include "devices/Device.h"

namespace Devices
{

// A volume.
class LogicalDevice : public Device
{
public:
    virtual ELogicalDeviceType getDeviceType() const = 0;
    virtual uint32_t getAliasCount() const = 0;
    // Null when index is not below the count (as every indexed accessor).
    virtual const char* getAlias(uint32_t index) const = 0;
    virtual uint32_t getMountPointCount() const = 0;
    virtual const char* getMountPoint(uint32_t index) const = 0;
    virtual uint32_t getPhysicalDeviceCount() const = 0;
    virtual const char* getPhysicalDeviceIdentifier(uint32_t index) const = 0;
    virtual const char* getVolumeLabel() const = 0;
    // "XXXX:XXXX" in upper-case hex digits, or empty.
    virtual const char* getVolumeSerial() const = 0;
    virtual bool isFormatted() const = 0;
    virtual uint64_t getFreeBlockCount() const = 0;
    virtual uint64_t getUsedBlockCount() const = 0;
    virtual uint64_t getFreeReservedBlockCount() const = 0;

    void describe(ObjectDescriber& d) const override;
};

} // namespace Devices
