#pragma once

#include "platform/SystemFacts.h"
#include "platform/SystemVersion.h"

#include <string>
#include <utility>

namespace TestSupport
{

// A machine of the test's making: its os-release below `osReleaseRoot`, a
// kernel of that release and a clock that stands still.
class FixedSystemFacts : public Platform::SystemFacts
{
public:
    FixedSystemFacts(std::string osReleaseRoot, const std::string& kernelRelease, time_t now)
        : FRoot(std::move(osReleaseRoot)), FKernel(Platform::parseKernelRelease(kernelRelease)), FNow(now)
    {
    }

    uint64_t kernelVersion() const override { return FKernel; }
    std::string osPrettyName() const override { return Platform::osPrettyName(FRoot); }
    time_t now() const override { return FNow; }

private:
    std::string FRoot;
    uint64_t FKernel;
    time_t FNow;
};

} // namespace TestSupport
