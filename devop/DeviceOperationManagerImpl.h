#pragma once

#include "core/ErrorCodes.h"

#include <cstdint>
#include <string>

class ObjectDescriber;

namespace DevOp
{

class Operation;

// How a device can be addressed, as the access probe found it.
enum EDeviceType : int32_t
{
    dtUnknown = 0,
    dtVolume = 1,
    dtATA = 2,
    dtSCSI = 3,
    dtATAOverSCSI = 4,
    dtNVME = 5,
    dtAsmediaNVMEOverSCSI = 6,
    dtNVMEOverSCSI = 7,
};

enum EAccessMethod : int32_t
{
    amUndetermined = 0,
    amATADirect = 1,
    amATAIndirect = 2,
    amSCSI = 3,
    amATAOverSCSI = 4,
    amNVME = 5,
    amNVMEOverSCSI = 6,
    amAsmediaNVMEOverSCSI = 7,
    amPreset8 = 8,
    amPreset9 = 9,
    amNoPassThrough = 10,
};

// The platform half of a device operation manager: one open device and the
// route its commands take.
class DeviceOperationManagerImpl
{
public:
    virtual ~DeviceOperationManagerImpl() = default;
    DeviceOperationManagerImpl(const DeviceOperationManagerImpl&) = delete;
    DeviceOperationManagerImpl& operator=(const DeviceOperationManagerImpl&) = delete;

    virtual ErrorCodes::EResult open(const std::string& path, bool wantExclusive) = 0;
    // Adopts a descriptor the caller opened and keeps owning.
    virtual ErrorCodes::EResult setHandle(const std::string& path, int handle, bool exclusive, bool write,
                                          bool read, bool query) = 0;
    virtual ErrorCodes::EResult performOperation(Operation& operation) = 0;
    virtual int getHandle() const = 0;
    virtual bool usesSMART() const = 0;
    virtual const std::string& getPath() const = 0;
    virtual void describe(ObjectDescriber& d) const = 0;

    bool isExclusive() const { return FExclusive; }
    bool hasWriteAccess() const { return FWriteAccess; }
    bool hasReadAccess() const { return FReadAccess; }
    bool hasQueryAccess() const { return FQueryAccess; }
    EDeviceType getDeviceType() const { return FDeviceType; }
    EAccessMethod getAccessMethod() const { return FAccessMethod; }
    // 0 for none; otherwise an access method taken as it is, without a probe.
    void setPresetAccessMethod(int32_t method) { FPresetAccessMethod = method; }

protected:
    DeviceOperationManagerImpl() = default;

    bool FExclusive = false;
    bool FWriteAccess = false;
    bool FReadAccess = false;
    bool FQueryAccess = false;
    EDeviceType FDeviceType = dtUnknown;
    EAccessMethod FAccessMethod = amUndetermined;
    int32_t FPresetAccessMethod = 0;
};

} // namespace DevOp
