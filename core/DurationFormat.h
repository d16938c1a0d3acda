#pragma once

#include <cstdint>
#include <string>

namespace Utils
{

// In the largest of ns, us, ms and s that divides the count exactly:
// 1500 ns, 3 ms, 60 s; 0 gives "0 s".
std::string formatNanoseconds(uint64_t nanoseconds);

// "01:02:05"; hours are not cut at 24 (360000 gives "100:00:00").
std::string formatHoursMinutesSeconds(uint32_t seconds);

// "02:05": the minute within the hour and the second.
std::string formatMinutesSeconds(uint32_t seconds);

} // namespace Utils
