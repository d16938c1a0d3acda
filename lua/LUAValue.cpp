/*
 * Narrows a Lua double to the int32 or float a callback receives, with limits instead of overflow.
 */
#include "lua/LUAValue.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace LUA
{

LUAValue valueFromNumber(double number)
{
    LUAValue value;
    const double truncated = std::trunc(number);
    // Truncation goes toward zero: 2.005 becomes Integer 2, while 2.995 lies 0.995 from its
    // truncation and stays a Float. NaN and the infinities fail this comparison, because their
    // difference is NaN, and so they also become Float.
    if (std::fabs(number - truncated) < 0.01)
    {
        // A plain cast beyond the int32 range is undefined: the nearest limit instead.
        value.FKind = LUAValueKind::Integer;
        if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
            value.FInteger = std::numeric_limits<int32_t>::max();
        else if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
            value.FInteger = std::numeric_limits<int32_t>::min();
        else
            value.FInteger = static_cast<int32_t>(truncated);
        return value;
    }
    value.FKind = LUAValueKind::Float;
    if (number > FLT_MAX)
        value.FFloat = std::numeric_limits<float>::infinity();
    else if (number < -FLT_MAX)
        value.FFloat = -std::numeric_limits<float>::infinity();
    else
        value.FFloat = static_cast<float>(number);
    return value;
}

} // namespace LUA
