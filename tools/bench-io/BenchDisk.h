#pragma once

#include "devices/Linux/DeviceManagerImpl.h"

#include <string>

namespace Devices
{
class PhysicalDevice;
}

// The whole disk with that node after a rescan with loop devices included,
// or null with the reason on standard error (`program` begins the line).
Devices::PhysicalDevice* findBenchDisk(Devices::Linux::DeviceManagerImpl& manager, const std::string& node,
                                       const char* program);
