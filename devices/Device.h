#pragma once

#include "core/ErrorCodes.h"
#include "devices/DeviceSection.h"
#include "devices/DeviceTypes.h"

#include <cstdint>

class ObjectDescriber;

namespace Utils
{
class BlockReader;
class BlockWriter;
} // namespace Utils

namespace Devices
{

class DeviceManager;

// One device as the rest of the system sees it. The manager owns every device;
// the strings returned point into the device and live as long as it does.
class Device
{
public:
    virtual ~Device();

    virtual DeviceManager* getDeviceManager() const = 0;
    virtual EDeviceClass getDeviceClass() const = 0;
    // "PD:" or "LD:" and the device's instance id, or an image file name: the
    // key of every lookup, compared byte for byte.
    virtual const char* getIdentifier() const = 0;
    // The name the device is opened by.
    virtual const char* getUniquePath() const = 0;
    virtual const char* getPropertyIdentifier() const = 0;
    virtual bool hasReadAccess() const = 0;
    virtual bool hasWriteAccess() const = 0;
    // Why the last look at the device granted less than reading and writing:
    // the errno of the open the system refused (EACCES, EPERM, EBUSY, EROFS,
    // ...); 0 when nothing was refused or the device reports write protection
    // itself, and for devices that are never opened.
    virtual int getAccessRefusal() const;
    // Where a volume lay on its disk when it was examined, in bytes (a
    // volume that is no partition starts at 0): false for a disk, a device
    // that has no such place, or when it could not be read.
    virtual bool getPlacement(DeviceSection& placement) const;
    virtual bool isReadOnly() const = 0;
    virtual bool isReady() const = 0;
    virtual uint32_t getBlockSize() const = 0;
    virtual uint64_t getBlockCount() const = 0;
    virtual uint32_t getOptimalBlockCount() const = 0;
    // Re-reads sizes, medium and volume state.
    virtual void refresh() = 0;
    // On resOK *out holds a new object that the caller gives back through the
    // manager; on failure *out is untouched.
    virtual ErrorCodes::EResult createBlockReader(Utils::BlockReader** out) = 0;
    virtual ErrorCodes::EResult createBlockWriter(Utils::BlockWriter** out) = 0;
    virtual bool isHardwareDevice() const = 0;
    // Whether a file at that path would lie on this device.
    virtual bool containsPath(const char* path) const = 0;

    virtual void describe(ObjectDescriber& d) const;
};

} // namespace Devices
