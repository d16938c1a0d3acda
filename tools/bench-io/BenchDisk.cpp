/*
 * Rescans the devices and looks up one disk by its node path, telling a failed rescan from a
 * missing disk by the message on standard error.
 */
#include "tools/bench-io/BenchDisk.h"

#include "devices/PhysicalDevice.h"

#include <cstdio>

Devices::PhysicalDevice* findBenchDisk(Devices::Linux::DeviceManagerImpl& manager, const std::string& node,
                                       const char* program)
{
    manager.setIncludeLoopDevices(true);
    if (manager.rescanDevices() != ErrorCodes::resOK)
    {
        std::fprintf(stderr, "%s: the rescan failed\n", program);
        return nullptr;
    }
    // Compares path texts, so another path to the same disk finds nothing.
    for (uint32_t index = 0; index < manager.getPhysicalDeviceCount(); ++index)
        if (node == manager.getPhysicalDevice(index)->getUniquePath())
            return manager.getPhysicalDevice(index);
    std::fprintf(stderr, "%s: no disk %s among the devices\n", program, node.c_str());
    return nullptr;
}
