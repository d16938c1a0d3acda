#pragma once

#include <cstdint>

namespace Log
{

// Plain signed values: a level outside 0..4 is printed as "Invalid" and still
// sent by the usual rule.
using Level = int32_t;

enum : Level
{
    levTrace = 0,
    levDebug = 1,
    levInfo = 2,
    levWarning = 3,
    levError = 4,
};

const char* levelWord(Level level);

} // namespace Log
