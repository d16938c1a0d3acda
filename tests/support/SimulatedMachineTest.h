#pragma once

#include "platform/SysRoot.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace TestSupport
{

// A machine built in a temporary folder, a root that reads it in the
// system's place, and a simulator answering for the device nodes.
class SimulatedMachineTest : public ::testing::Test
{
protected:
    // A disk of 1 GiB below `parent` (empty for a virtual disk).
    void disk(const std::string& name, const std::string& parent, unsigned major, unsigned minor);
    // A simulated node standing for the sysfs device with that number.
    SimulatedDevice& node(const std::string& path, SimulatedDevice device, unsigned major, unsigned minor);

    TempDir folder;
    FakeSysfs sysfs{folder.path()};
    Platform::SysRoot root{folder.path()};
    DeviceSimulator sim;
};

} // namespace TestSupport
