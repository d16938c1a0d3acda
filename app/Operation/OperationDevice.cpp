#include "app/KIVController.h"
#include "app/KIVDevice.h"
#include "app/Operation/OperationPatternIO.h"
#include "core/Log.h"

namespace Operations
{

KIVDevice* Operation::findDevice() const
{
    return applicationController ? applicationController->findDevice(FDeviceIdentifier) : nullptr;
}

ErrorCodes::EResult OperationPatternIO::begin(KIVDevice* device)
{
    if (!device)
    {
        LOG_OBJECT(Log::levError, "OperationPatternIO::begin") << "no device " << getDeviceIdentifier();
        return ErrorCodes::resNotReady;
    }
    FDevice = device;
    return beginRun(device->getBlockSize(), device->getBlockCount());
}

} // namespace Operations
