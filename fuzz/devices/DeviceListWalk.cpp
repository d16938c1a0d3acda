/*
 * Turns a device list into one number by calling the getters of its physical devices and then of
 * its logical ones. Both passes have the same shape: fetch an entry by index, compare its
 * identifier with the one before, look it up again by that identifier, then add up its properties.
 * The first check that fails aborts the process, which a fuzzer records as a crash.
 */
#include "fuzz/devices/DeviceListWalk.h"

#include "core/ObjectDescriber.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace FuzzSupport
{

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// strlen runs to the terminator, so the whole string is read and not just its pointer. Null is
// caught first because strlen has no defined result for it.
size_t text(const char* value)
{
    check(value != nullptr);
    return std::strlen(value);
}

uint64_t common(const Devices::Device& device)
{
    uint64_t sum = text(device.getIdentifier()) + text(device.getUniquePath()) + text(device.getPropertyIdentifier());
    sum += device.hasReadAccess() + device.hasWriteAccess() + device.isReadOnly() + device.isReady();
    sum += device.getBlockSize() + device.getBlockCount() + device.getOptimalBlockCount();
    sum += device.isHardwareDevice() + device.containsPath("/");
    // The description is built only for its length; the point is to run the describer over the
    // same device.
    sum += Log::describeToString(device).size();
    return sum;
}

} // namespace

uint64_t walkDeviceList(const Devices::DeviceManager& manager)
{
    // Unsigned, so huge block counts wrap around instead of overflowing.
    uint64_t sum = 0;
    std::string previous;
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
    {
        const Devices::PhysicalDevice* device = manager.getPhysicalDevice(i);
        check(device != nullptr);
        const std::string identifier = device->getIdentifier();
        // Strictly less, so a repeated identifier fails as well as a misplaced one. The order is
        // by bytes: "sda10" comes before "sda2".
        check(i == 0 || previous < identifier);
        previous = identifier;
        // Compares pointers: the lookup has to return the very object the index gave, not an equal
        // one.
        check(manager.findPhysicalDevice(identifier.c_str()) == device);
        sum += common(*device) + device->getDeviceType() + device->getBusType();
        sum += text(device->getHardwareVendor()) + text(device->getHardwareModel()) +
               text(device->getHardwareSerial()) + text(device->getHardwareRevision()) +
               text(device->getMediaSerial());
        sum += device->isDevicePresent() + device->isMediaPresent() + static_cast<uint64_t>(device->getPortNumber());
        sum += device->getUSBVID() + device->getUSBPID();
        for (uint32_t v = 0; v < device->getLogicalDeviceCount(); ++v)
            sum += text(device->getLogicalDeviceIdentifier(v));
        // The count is the first index past the end and has to give null; the loop above stops
        // just short of it.
        check(device->getLogicalDeviceIdentifier(device->getLogicalDeviceCount()) == nullptr);
    }
    check(manager.getPhysicalDevice(manager.getPhysicalDeviceCount()) == nullptr);
    previous.clear();
    for (uint32_t i = 0; i < manager.getLogicalDeviceCount(); ++i)
    {
        const Devices::LogicalDevice* device = manager.getLogicalDevice(i);
        check(device != nullptr);
        const std::string identifier = device->getIdentifier();
        // The logical list has an order of its own, so its first entry is not compared with
        // anything.
        check(i == 0 || previous < identifier);
        previous = identifier;
        check(manager.findLogicalDevice(identifier.c_str()) == device);
        sum += common(*device) + device->getDeviceType();
        for (uint32_t a = 0; a < device->getAliasCount(); ++a)
            sum += text(device->getAlias(a));
        check(device->getAlias(device->getAliasCount()) == nullptr);
        for (uint32_t m = 0; m < device->getMountPointCount(); ++m)
            sum += text(device->getMountPoint(m));
        for (uint32_t p = 0; p < device->getPhysicalDeviceCount(); ++p)
            sum += text(device->getPhysicalDeviceIdentifier(p));
        sum += text(device->getVolumeLabel()) + text(device->getVolumeSerial()) + device->isFormatted();
        sum += device->getFreeBlockCount() + device->getUsedBlockCount() + device->getFreeReservedBlockCount();
    }
    check(manager.getLogicalDevice(manager.getLogicalDeviceCount()) == nullptr);
    return sum;
}

} // namespace FuzzSupport
