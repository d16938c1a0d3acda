/*
 * Copies what a device wrapper tells into plain values that stay readable after the device object
 * is gone. The variables are collected through the wrapper's own virtual export, so a disk or
 * volume adds its own, and are replayed later into whatever set a text is made from.
 */
#include "app/Operation/DeviceDescription.h"

#include "app/Operation/KIVDevice.h"
#include "core/ToString.h"
#include "devices/Device.h"
#include "devices/Linux/DiskSequence.h"
#include "devices/PhysicalDevice.h"
#include "platform/SysRoot.h"
#include "translation/VariableSet.h"

namespace Operations
{

void DeviceDescription::exportVariables(Translation::VariableSet& out) const
{
    for (const auto& [name, value] : variables)
        out.set(name, value);
}

DeviceDescription describeDevice(const KIVDevice& device)
{
    DeviceDescription description;
    const Devices::Device* object = device.getDevice();
    description.identifier = device.getIdentifier();
    description.node = device.getPath();
    description.blockSize = device.getBlockSize();
    description.blockCount = device.getBlockCount();
    if (object)
    {
        description.deviceClass = object->getDeviceClass();
        if (Devices::DeviceSection placement; object->getPlacement(placement))
            description.placement = placement;
        // The class decides whether the static_cast below is valid, as the cast itself checks
        // nothing. For other classes, model and serial stay empty.
        if (description.deviceClass == Devices::dcPhysical)
        {
            const auto* disk = static_cast<const Devices::PhysicalDevice*>(object);
            description.model = Utils::toString(disk->getHardwareModel());
            description.serial = Utils::toString(disk->getHardwareSerial());
        }
    }
    const Platform::SysRoot& root = Platform::systemRoot();
    // The mapping belongs to the loop disk, so for a partition the path is first led back to its
    // disk.
    const std::string loopDisk = Devices::Linux::loopDiskOf(root, Devices::Linux::sysPathOf(description.identifier));
    description.loop = Devices::Linux::readLoopMapping(root, loopDisk);
    Translation::VariableSet variables;
    device.exportVariables(variables);
    description.variables = variables.variables();
    return description;
}

} // namespace Operations
