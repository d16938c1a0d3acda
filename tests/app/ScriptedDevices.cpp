/*
 * Fills and searches the two device lists of the scripted manager. Adding a device stores it,
 * gives it its identifier and a pointer back to the manager, and returns a reference through which
 * the test sets the other fields. Lookups answer null when nothing fits.
 */
#include "tests/app/ScriptedDevices.h"

namespace AppTest
{

ScriptedPhysicalDevice& ScriptedDeviceManager::addDisk(const std::string& identifier)
{
    physical.push_back(std::make_unique<ScriptedPhysicalDevice>());
    physical.back()->common.identifier = identifier;
    physical.back()->manager = this;
    // Stays valid across later adds: a growing vector moves the unique_ptr, not the device.
    return *physical.back();
}

ScriptedLogicalDevice& ScriptedDeviceManager::addVolume(const std::string& identifier)
{
    logical.push_back(std::make_unique<ScriptedLogicalDevice>());
    logical.back()->common.identifier = identifier;
    logical.back()->manager = this;
    return *logical.back();
}

Devices::PhysicalDevice* ScriptedDeviceManager::findPhysicalDevice(const char* identifier) const
{
    // The first added wins if identifiers repeat.
    for (const auto& device : physical)
        if (device->common.identifier == identifier)
            return device.get();
    return nullptr;
}

Devices::PhysicalDevice* ScriptedDeviceManager::getPhysicalDevice(uint32_t index) const
{
    return index < physical.size() ? physical[index].get() : nullptr;
}

Devices::LogicalDevice* ScriptedDeviceManager::findLogicalDevice(const char* identifier) const
{
    for (const auto& device : logical)
        if (device->common.identifier == identifier)
            return device.get();
    return nullptr;
}

Devices::LogicalDevice* ScriptedDeviceManager::getLogicalDevice(uint32_t index) const
{
    return index < logical.size() ? logical[index].get() : nullptr;
}

} // namespace AppTest
