#pragma once

// Discovery over a machine built with FakeSysfs. Header only: it needs the
// devices library, which only the device tests link.

#include "devices/DeviceInfo.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DiscoveryContext.h"
#include "platform/SysRoot.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport
{

// The record an enumeration made of a kernel name ("sda", "sda1"); null when
// it made none.
inline const Devices::DeviceInfo* recordOf(const Devices::Linux::DeviceEnumerator& enumerator,
                                           const std::string& kernelName)
{
    for (uint32_t i = 0; i < enumerator.getCount(); ++i)
        if (enumerator.getDevice(i)->FPhysicalDeviceObjectName == kernelName)
            return enumerator.getDevice(i);
    return nullptr;
}

// A machine built in a temporary folder, and the discovery context that
// reads it in the system's place.
class FakeMachineTest : public ::testing::Test
{
protected:
    FakeMachineTest() : FSys(FDir.path()), FContext(Platform::SysRoot(FDir.path())) {}

    // The record of a device as a rescan reads it now, kept for the rest of
    // the test. Throws when the rescan makes none.
    const Devices::DeviceInfo& record(Devices::EInterfaceClass interfaceClass, const std::string& name)
    {
        FContext.beginRescan();
        FEnumerators.push_back(std::make_unique<Devices::Linux::DeviceEnumerator>(interfaceClass, FContext));
        const Devices::DeviceInfo* found = recordOf(*FEnumerators.back(), name);
        if (!found)
            throw std::runtime_error("no record of " + name);
        return *found;
    }

    TempDir FDir;
    FakeSysfs FSys;
    Devices::Linux::DiscoveryContext FContext;
    std::vector<std::unique_ptr<Devices::Linux::DeviceEnumerator>> FEnumerators;
};

} // namespace TestSupport
