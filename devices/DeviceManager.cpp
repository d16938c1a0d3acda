#include "devices/DeviceManager.h"

namespace Devices
{

DeviceManager::~DeviceManager() = default;

void DeviceManager::describe(ObjectDescriber&) const
{
}

} // namespace Devices
