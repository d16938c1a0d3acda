#pragma once

#include "devop/DeviceOperationManagerImpl.h"

#include <cstdint>
#include <memory>
#include <string>

class ObjectDescriber;

namespace Platform
{
class SysRoot;
}

namespace DevOp
{

class DeviceOperationManagerLinux;
class Operation;

// Sends command objects to one device. Construction opens the device (or
// adopts a descriptor) and finds out once how it can be addressed; a manager
// whose construction failed keeps that result and gives it back for every
// operation, which it never prepares.
class DeviceOperationManager
{
public:
    // A preset access method of 0 means none: the device is probed.
    DeviceOperationManager(const std::string& path, bool wantExclusive, int32_t presetAccessMethod = 0);
    // Adopts a descriptor the caller opened and keeps owning.
    DeviceOperationManager(const std::string& path, int handle, bool exclusive, bool write, bool read, bool query,
                           int32_t presetAccessMethod = 0);
    // The same on the machine that `root` shows.
    DeviceOperationManager(const Platform::SysRoot& root, const std::string& path, bool wantExclusive,
                           int32_t presetAccessMethod = 0);
    DeviceOperationManager(const Platform::SysRoot& root, const std::string& path, int handle, bool exclusive,
                           bool write, bool read, bool query, int32_t presetAccessMethod = 0);
    ~DeviceOperationManager();
    DeviceOperationManager(const DeviceOperationManager&) = delete;
    DeviceOperationManager& operator=(const DeviceOperationManager&) = delete;

    // Prepares the operation, sends it by the route the device type gives and
    // tells it whether the transport worked.
    ErrorCodes::EResult performOperation(Operation& operation);

    // The result of the open or adoption; resOK when it worked.
    ErrorCodes::EResult getPersistentResult() const { return FPersistentResult; }
    // -1 without an implementation.
    int getHandle() const;
    EDeviceType getDeviceType() const;
    EAccessMethod getAccessMethod() const;
    bool usesSMART() const;
    bool isExclusive() const;
    bool hasWriteAccess() const;
    bool hasReadAccess() const;
    bool hasQueryAccess() const;
    // Null without an implementation.
    const char* getPath() const;
    // The platform implementation, for the platform's own requests (SMART,
    // NVMe identify); null without one.
    DeviceOperationManagerLinux* getPlatformImpl() const;

    void describe(ObjectDescriber& d) const;

private:
    void adopt(ErrorCodes::EResult result);

    std::unique_ptr<DeviceOperationManagerLinux> FImpl;
    ErrorCodes::EResult FPersistentResult = ErrorCodes::resOK;
};

// The value's own name ("dtATAOverSCSI"), "<Unknown>" for any other number.
const char* deviceTypeName(EDeviceType type);

} // namespace DevOp
