#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Platform
{

// What the system report tells of the machine it runs on.
class SystemFacts
{
public:
    virtual ~SystemFacts() = default;

    // The kernel's version as parseKernelRelease gives it.
    virtual uint64_t kernelVersion() const = 0;
    // The PRETTY_NAME of the system's os-release; empty when none is named.
    virtual std::string osPrettyName() const = 0;
    virtual time_t now() const = 0;
};

// The running system's facts.
class RunningSystemFacts : public SystemFacts
{
public:
    uint64_t kernelVersion() const override;
    std::string osPrettyName() const override;
    time_t now() const override;
};

const SystemFacts& runningSystemFacts();

} // namespace Platform
