#include "devices/VirtualDevice.h"

#include "core/ObjectDescriber.h"

namespace Devices
{

void VirtualDevice::describe(ObjectDescriber& d) const
{
    Device::describe(d);
    d.field("FileName", getFileName());
    d.field("BeginOffset", getBeginOffset());
    d.field("EndOffset", getEndOffset());
}

} // namespace Devices
