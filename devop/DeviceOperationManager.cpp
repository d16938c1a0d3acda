#include "devop/DeviceOperationManager.h"

#include "core/Log.h"
#include "devop/DeviceOperationManagerLinux.h"
#include "devop/Operation.h"
#include "platform/SysRoot.h"

using ErrorCodes::EResult;

namespace DevOp
{

DeviceOperationManager::DeviceOperationManager(const std::string& path, bool wantExclusive,
                                               int32_t presetAccessMethod)
    : DeviceOperationManager(Platform::SysRoot(), path, wantExclusive, presetAccessMethod)
{
}

DeviceOperationManager::DeviceOperationManager(const std::string& path, int handle, bool exclusive, bool write,
                                               bool read, bool query, int32_t presetAccessMethod)
    : DeviceOperationManager(Platform::SysRoot(), path, handle, exclusive, write, read, query, presetAccessMethod)
{
}

DeviceOperationManager::DeviceOperationManager(const Platform::SysRoot& root, const std::string& path,
                                               bool wantExclusive, int32_t presetAccessMethod)
    : FImpl(std::make_unique<DeviceOperationManagerLinux>(root))
{
    FImpl->setPresetAccessMethod(presetAccessMethod);
    adopt(FImpl->open(path, wantExclusive));
}

DeviceOperationManager::DeviceOperationManager(const Platform::SysRoot& root, const std::string& path, int handle,
                                               bool exclusive, bool write, bool read, bool query,
                                               int32_t presetAccessMethod)
    : FImpl(std::make_unique<DeviceOperationManagerLinux>(root))
{
    FImpl->setPresetAccessMethod(presetAccessMethod);
    adopt(FImpl->setHandle(path, handle, exclusive, write, read, query));
}

DeviceOperationManager::~DeviceOperationManager() = default;

void DeviceOperationManager::adopt(EResult result)
{
    FPersistentResult = result;
    if (result == ErrorCodes::resOK)
        return;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManager::DeviceOperationManager")
        << "Impl open returned persistent " << result;
    FImpl.reset();
}

EResult DeviceOperationManager::performOperation(Operation& operation)
{
    if (FPersistentResult != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManager::performOperation")
            << "returning persistent result " << FPersistentResult << " for " << operation.getOperationType();
        return FPersistentResult;
    }
    if (!FImpl)
        return ErrorCodes::resInternalError;
    operation.prepare();
    const EResult result = FImpl->performOperation(operation);
    if (result != ErrorCodes::resOK)
        operation.executionFailed();
    else
        operation.executionCompleted();
    return result;
}

int DeviceOperationManager::getHandle() const
{
    return FImpl ? FImpl->getHandle() : -1;
}

EDeviceType DeviceOperationManager::getDeviceType() const
{
    return FImpl ? FImpl->getDeviceType() : dtUnknown;
}

EAccessMethod DeviceOperationManager::getAccessMethod() const
{
    return FImpl ? FImpl->getAccessMethod() : amUndetermined;
}

bool DeviceOperationManager::usesSMART() const
{
    return FImpl && FImpl->usesSMART();
}

bool DeviceOperationManager::isExclusive() const
{
    return FImpl && FImpl->isExclusive();
}

bool DeviceOperationManager::hasWriteAccess() const
{
    return FImpl && FImpl->hasWriteAccess();
}

bool DeviceOperationManager::hasReadAccess() const
{
    return FImpl && FImpl->hasReadAccess();
}

bool DeviceOperationManager::hasQueryAccess() const
{
    return FImpl && FImpl->hasQueryAccess();
}

const char* DeviceOperationManager::getPath() const
{
    return FImpl ? FImpl->getPath().c_str() : nullptr;
}

DeviceOperationManagerLinux* DeviceOperationManager::getPlatformImpl() const
{
    return FImpl.get();
}

void DeviceOperationManager::describe(ObjectDescriber& d) const
{
    if (FImpl && !FImpl->getPath().empty())
        d.field("Path", FImpl->getPath());
}

const char* deviceTypeName(EDeviceType type)
{
    switch (type)
    {
    case dtUnknown: return "dtUnknown";
    case dtVolume: return "dtVolume";
    case dtATA: return "dtATA";
    case dtSCSI: return "dtSCSI";
    case dtATAOverSCSI: return "dtATAOverSCSI";
    case dtNVME: return "dtNVME";
    case dtAsmediaNVMEOverSCSI: return "dtAsmediaNVMEOverSCSI";
    case dtNVMEOverSCSI: return "dtNVMEOverSCSI";
    }
    return "<Unknown>";
}

} // namespace DevOp
