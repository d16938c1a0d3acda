#pragma once

#include "core/ErrorCodes.h"

#include <cstdint>

class ObjectDescriber;

namespace Utils
{
class BlockReader;
class BlockWriter;
} // namespace Utils

namespace Devices
{

class DeviceFilter;
class LogicalDevice;
class PhysicalDevice;
class VirtualDevice;

// Owns every device object it reports. Physical and logical devices live until
// the next rescan; virtual devices until they are removed. Indexed getters
// return null when the index is not below the count; lookups compare the
// identifier byte for byte.
class DeviceManager
{
public:
    // A new manager of this system's devices, owned by the caller. It lists
    // nothing until the first rescan.
    static DeviceManager* create();

    virtual ~DeviceManager();

    // Both take effect at the next rescan. Defaults: floppies off, optical drives on.
    virtual void setIncludeFloppies(bool include) = 0;
    virtual void setIncludeOpticalDrives(bool include) = 0;
    // Not owned; null means no filter.
    virtual void setDeviceFilter(DeviceFilter* filter) = 0;
    virtual ErrorCodes::EResult rescanDevices() = 0;

    virtual uint32_t getPhysicalDeviceCount() const = 0;
    virtual PhysicalDevice* findPhysicalDevice(const char* identifier) const = 0;
    virtual PhysicalDevice* getPhysicalDevice(uint32_t index) const = 0;
    virtual uint32_t getLogicalDeviceCount() const = 0;
    virtual LogicalDevice* findLogicalDevice(const char* identifier) const = 0;
    virtual LogicalDevice* getLogicalDevice(uint32_t index) const = 0;
    virtual uint32_t getVirtualDeviceCount() const = 0;
    virtual VirtualDevice* findVirtualDevice(const char* identifier) const = 0;
    virtual VirtualDevice* getVirtualDevice(uint32_t index) const = 0;

    virtual ErrorCodes::EResult addVirtualDevice(const char* fileName, uint64_t beginOffset, uint64_t endOffset,
                                                 uint32_t blockSize) = 0;
    // Readers made by the device go back before it is removed.
    virtual ErrorCodes::EResult removeVirtualDevice(const char* fileName) = 0;
    // Delete the object; null is ignored.
    virtual void releaseBlockReader(Utils::BlockReader* reader) = 0;
    virtual void releaseBlockWriter(Utils::BlockWriter* writer) = 0;

    // Writes nothing: the devices describe themselves.
    virtual void describe(ObjectDescriber& d) const;
};

} // namespace Devices
