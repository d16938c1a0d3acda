#pragma once

#include <string>

namespace Platform
{

// The kernel's name for this machine's system, as `uname -srm` prints it:
// the line the device map starts with.
std::string kernelDescription();

} // namespace Platform
