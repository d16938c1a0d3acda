#include "devices/DeviceSection.h"

#include "core/ObjectDescriber.h"

namespace Devices
{

void DeviceSection::describe(ObjectDescriber& d) const
{
    d.field("DiskNumber", DiskNumber);
    d.field("Offset", Offset);
    d.field("Length", Length);
}

} // namespace Devices
