#include "tests/support/SimulatedMachineTest.h"

namespace TestSupport
{

void SimulatedMachineTest::disk(const std::string& name, const std::string& parent, unsigned major, unsigned minor)
{
    sysfs.addDisk(TestSupport::disk(name, parent, major, minor, 1 << 21));
}

SimulatedDevice& SimulatedMachineTest::node(const std::string& path, SimulatedDevice device, unsigned major,
                                            unsigned minor)
{
    device.major = major;
    device.minor = minor;
    return sim.add(path, std::move(device));
}

} // namespace TestSupport
