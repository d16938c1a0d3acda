#include "core/TimeValues.h"

#include "core/ObjectDescriber.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

namespace Utils
{

namespace
{

constexpr uint64_t microsecondsPerSecond = 1000000;

TimeParts partsFrom(const tm& calendar, Time time)
{
    TimeParts parts;
    parts.year = calendar.tm_year + 1900;
    parts.month = calendar.tm_mon;
    parts.day = calendar.tm_mday;
    parts.hour = calendar.tm_hour;
    parts.minute = calendar.tm_min;
    parts.second = calendar.tm_sec;
    parts.millisecond = static_cast<int32_t>((time / 1000) % 1000);
    parts.weekday = calendar.tm_wday;
    return parts;
}

template <class BreakDown>
TimeParts timeParts(Time time, BreakDown breakDown)
{
    const auto seconds = static_cast<time_t>(time / microsecondsPerSecond);
    tm calendar{};
    if (!breakDown(&seconds, &calendar))
        return TimeParts();
    return partsFrom(calendar, time);
}

const char* weekdayName(int32_t weekday)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return weekday >= 0 && weekday < 7 ? names[weekday] : "";
}

const char* monthName(int32_t month)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 0 && month < 12 ? names[month] : "";
}

bool sameWallClock(const tm& a, const tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

} // namespace

Time nowMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0)
        return 0; // a clock set before 1970 has no time of ours
    return static_cast<uint64_t>(now.tv_sec) * microsecondsPerSecond + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

uint64_t monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * microsecondsPerSecond + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

uint64_t threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * microsecondsPerSecond + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

TimeParts utcTimeParts(Time time)
{
    return timeParts(time, gmtime_r);
}

TimeParts localTimeParts(Time time)
{
    return timeParts(time, localtime_r);
}

std::string formatTimeParts(const TimeParts& parts, bool withDate, bool withTime, bool withMilliseconds)
{
    char buffer[96];
    std::string out;
    if (withDate)
    {
        std::snprintf(buffer, sizeof buffer, "%04i/%02i/%02i ", parts.year, parts.month + 1, parts.day);
        out += buffer;
    }
    if (withTime)
    {
        std::snprintf(buffer, sizeof buffer, "%02i:%02i:%02i", parts.hour, parts.minute, parts.second);
        out += buffer;
        if (withMilliseconds)
        {
            std::snprintf(buffer, sizeof buffer, ".%03i", parts.millisecond);
            out += buffer;
        }
    }
    return out;
}

std::string formatLocalTime(Time time, bool withDate, bool withTime, bool withMilliseconds)
{
    return formatTimeParts(localTimeParts(time), withDate, withTime, withMilliseconds);
}

std::string formatUtcTime(Time time, bool withDate, bool withTime, bool withMilliseconds)
{
    return formatTimeParts(utcTimeParts(time), withDate, withTime, withMilliseconds);
}

bool timeFromLocalParts(const TimeParts& parts, Time& time)
{
    // tm counts years from 1900 in an int.
    if (parts.year < INT_MIN + 1900)
        return false;
    tm calendar{};
    calendar.tm_sec = parts.second;
    calendar.tm_min = parts.minute;
    calendar.tm_hour = parts.hour;
    calendar.tm_mday = parts.day;
    calendar.tm_mon = parts.month;
    calendar.tm_year = parts.year - 1900;
    // Let the zone rules decide; a fixed "standard time" would put every
    // summer time an hour off.
    calendar.tm_isdst = -1;
    const tm requested = calendar;
    time_t seconds = mktime(&calendar);
    if (seconds < 0) // -1 is also mktime's failure
        return false;

    // In the hour that repeats when summer time ends, mktime's choice depends
    // on what it converted before; take the earlier of the two instants so
    // that equal parts always give the same time.
    if (calendar.tm_isdst >= 0)
    {
        tm other = requested;
        other.tm_isdst = calendar.tm_isdst > 0 ? 0 : 1;
        const time_t otherSeconds = mktime(&other);
        tm check{};
        if (otherSeconds >= 0 && otherSeconds != seconds && localtime_r(&otherSeconds, &check) &&
            check.tm_isdst != calendar.tm_isdst && sameWallClock(check, calendar))
            seconds = std::min(seconds, otherSeconds);
    }

    // Checked before multiplying: far enough below the end of the range that
    // neither the product nor any millisecond count can overflow.
    if (seconds > static_cast<time_t>(UINT64_MAX / microsecondsPerSecond))
        return false;
    const int64_t milliseconds = static_cast<int64_t>(seconds) * 1000 + parts.millisecond;
    if (milliseconds < 0 || static_cast<uint64_t>(milliseconds) > UINT64_MAX / 1000)
        return false;
    time = static_cast<Time>(milliseconds) * 1000;
    return true;
}

std::string formatRfc2822Date(Time time)
{
    tzset();
    const auto seconds = static_cast<time_t>(time / microsecondsPerSecond);
    tm calendar{};
    long offsetEast = 0;
    TimeParts parts;
    if (localtime_r(&seconds, &calendar))
    {
        parts = partsFrom(calendar, time);
        offsetEast = calendar.tm_gmtoff;
    }

    // The zone in minutes west of UTC, written with the sign flipped; UTC
    // itself comes out as "-0000".
    const long minutesWest = -offsetEast / 60;
    char zone[32];
    if (minutesWest >= 0)
        std::snprintf(zone, sizeof zone, "-%02li%02li", minutesWest / 60, minutesWest % 60);
    else
        std::snprintf(zone, sizeof zone, "+%02li%02li", -minutesWest / 60, -minutesWest % 60);

    char clock[64];
    std::snprintf(clock, sizeof clock, "%02i:%02i:%02i", parts.hour, parts.minute, parts.second);

    std::string out = weekdayName(parts.weekday);
    out += ", " + std::to_string(parts.day) + ' ' + monthName(parts.month) + ' ' + std::to_string(parts.year) + ' ';
    out += clock;
    out += ' ';
    out += zone;
    return out;
}

void describeTime(ObjectDescriber& describer, Time time)
{
    describer.field("FUnixTimeUS", std::to_string(time)); // decimal even in a line set to hex
    describer.field("GMT", formatUtcTime(time, true, true, true));
}

} // namespace Utils
