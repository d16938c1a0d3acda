#include "app/KIVController.h"
#include "app/Operation/Operation.h"

namespace Operations
{

KIVDevice* Operation::findDevice() const
{
    return applicationController ? applicationController->findKnownDevice(FDeviceIdentifier) : nullptr;
}

} // namespace Operations
