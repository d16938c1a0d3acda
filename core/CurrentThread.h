#pragma once

#include <cstdint>

namespace Utils
{

// The kernel's id of the calling thread, as log lines and tools show it.
uint32_t currentThreadId();

} // namespace Utils
