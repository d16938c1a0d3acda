#include "platform/PlatformInfo.h"

#include <sys/utsname.h>

namespace Platform
{

std::string kernelDescription()
{
    utsname name{};
    if (uname(&name) != 0)
        return "unknown system";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

} // namespace Platform
