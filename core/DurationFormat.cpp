#include "core/DurationFormat.h"

#include <cmath>
#include <cstdio>

namespace Utils
{

std::string formatNanoseconds(uint64_t nanoseconds)
{
    if (nanoseconds == 0)
        return "0 s";
    static const char* const units[] = {"ns", "us", "ms"};
    size_t unit = 0;
    while (unit < 3 && nanoseconds % 1000 == 0)
    {
        nanoseconds /= 1000;
        ++unit;
    }
    return std::to_string(nanoseconds) + ' ' + (unit < 3 ? units[unit] : "s");
}

std::string formatHoursMinutesSeconds(uint32_t seconds)
{
    const double hours = std::floor(seconds / 3600.0);
    const double minutes = std::floor((seconds % 3600) / 60.0);
    const double rest = seconds % 60;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02.0f:%02.0f:%02.0f", hours, minutes, rest);
    return buffer;
}

std::string formatMinutesSeconds(uint32_t seconds)
{
    const double minutes = std::floor((seconds % 3600) / 60.0);
    const double rest = seconds % 60;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02.0f:%02.0f", minutes, rest);
    return buffer;
}

} // namespace Utils
