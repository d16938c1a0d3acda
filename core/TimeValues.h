#pragma once

#include <cstdint>
#include <string>

class ObjectDescriber;

namespace Utils
{

// Microseconds since 1970-01-01 00:00:00 UTC.
using Time = uint64_t;

// A time broken into calendar parts. All fields are 0 when the conversion failed.
struct TimeParts
{
    int32_t year = 0;        // 2024
    int32_t month = 0;       // 0 = January .. 11
    int32_t day = 0;         // 1..31
    int32_t hour = 0;        // 0..23
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0; // 0..999
    int32_t weekday = 0;     // 0 = Sunday .. 6

    bool operator==(const TimeParts&) const = default;
};

// The system clock (UTC), to the microsecond.
Time nowMicroseconds();

// Microseconds on a clock that never jumps (CLOCK_MONOTONIC): for measuring
// intervals, never for dates.
uint64_t monotonicMicroseconds();

// Microseconds of processor time the calling thread has used
// (CLOCK_THREAD_CPUTIME_ID): for bounding work, which a busy machine only
// spreads over more wall time.
uint64_t threadCpuMicroseconds();

TimeParts utcTimeParts(Time time);

// In the local time zone with summer time applied. Reads the zone the process
// has set up (tzset); a changed TZ needs a tzset before it counts here.
TimeParts localTimeParts(Time time);

// "2024/03/05 14:07:09.123": the date (with a trailing blank) when withDate,
// the time when withTime, the milliseconds only together with the time.
std::string formatTimeParts(const TimeParts& parts, bool withDate, bool withTime, bool withMilliseconds);
std::string formatLocalTime(Time time, bool withDate, bool withTime, bool withMilliseconds);
std::string formatUtcTime(Time time, bool withDate, bool withTime, bool withMilliseconds);

// Local calendar parts back to a time; whether summer time applies is decided
// from the date itself. The weekday is ignored. False, and `time` untouched,
// when the parts do not name a time from 1970 on.
bool timeFromLocalParts(const TimeParts& parts, Time& time);

// Local time in the style of mail headers: "Sun, 5 Jan 2024 14:07:09 +0100".
// Re-reads the time zone from the environment first.
std::string formatRfc2822Date(Time time);

// The fields "FUnixTimeUS" (the count) and "GMT" (the UTC date and time) of a
// time inside a description.
void describeTime(ObjectDescriber& describer, Time time);

} // namespace Utils
