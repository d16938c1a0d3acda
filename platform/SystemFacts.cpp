#include "platform/SystemFacts.h"

#include "platform/SystemVersion.h"

namespace Platform
{

uint64_t RunningSystemFacts::kernelVersion() const
{
    return parseKernelRelease(kernelRelease());
}

std::string RunningSystemFacts::osPrettyName() const
{
    return Platform::osPrettyName("/");
}

time_t RunningSystemFacts::now() const
{
    return ::time(nullptr);
}

const SystemFacts& runningSystemFacts()
{
    static const RunningSystemFacts facts;
    return facts;
}

} // namespace Platform
