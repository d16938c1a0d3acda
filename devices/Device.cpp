#include "devices/Device.h"

#include "core/ObjectDescriber.h"

namespace Devices
{

Device::~Device() = default;

bool Device::getPlacement(DeviceSection&) const
{
    return false;
}

int Device::getAccessRefusal() const
{
    return 0;
}

void Device::describe(ObjectDescriber& d) const
{
    d.field("DeviceClass", getDeviceClass());
    d.field("Identifier", getIdentifier());
    d.field("UniquePath", getUniquePath());
    d.field("PropertyIdentifier", getPropertyIdentifier());
    d.field("ReadAccess", hasReadAccess());
    d.field("WriteAccess", hasWriteAccess());
    d.field("ReadOnly", isReadOnly());
    d.field("Ready", isReady());
    d.field("BlockSize", getBlockSize());
    d.field("BlockCount", getBlockCount());
    d.field("OptimalBlockCount", getOptimalBlockCount());
}

} // namespace Devices
