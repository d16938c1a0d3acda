#pragma once

#include <cstdint>
#include <string>

namespace Platform
{

// The kernel release ("6.1.0-18-amd64") as up to four numbers, each clamped
// to 16 bits, most significant first in the high word: 6.1.0.18.
uint64_t parseKernelRelease(const std::string& release);
// uname's release text; empty when uname fails.
std::string kernelRelease();
// PRETTY_NAME of etc/os-release, else usr/lib/os-release, below `rootFolder`;
// empty when neither names one.
std::string osPrettyName(const std::string& rootFolder = "/");
// gethostname; empty on failure.
std::string computerName();

} // namespace Platform
