#include "core/ObjectDescriber.h"
#include "core/TimeValues.h"

#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>

namespace
{

using TestSupport::ScopedTimeZone;

constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

constexpr Utils::Time seconds(uint64_t count)
{
    return count * 1000000u;
}

// 2024-03-05 14:07:09.123 UTC, a Tuesday.
constexpr Utils::Time march5 = seconds(1709647629) + 123000;
// 2024-07-01 10:30:00.456 UTC, a Monday: summer time in central Europe.
constexpr Utils::Time july1 = seconds(1719829800) + 456000;

std::string partsText(const Utils::TimeParts& p)
{
    std::ostringstream out;
    out << p.year << "/" << p.month << "/" << p.day << " " << p.hour << ":" << p.minute << ":" << p.second << "."
        << p.millisecond << " wd" << p.weekday;
    return out.str();
}

} // namespace

namespace Utils
{
void PrintTo(const TimeParts& parts, std::ostream* out)
{
    *out << partsText(parts);
}
} // namespace Utils

TEST(TimeValues, ClockGivesMicrosecondsSince1970)
{
    const Utils::Time first = Utils::nowMicroseconds();
    const auto wall = static_cast<uint64_t>(std::time(nullptr));
    const Utils::Time second = Utils::nowMicroseconds();
    EXPECT_LE(first, second);
    EXPECT_NEAR(static_cast<double>(first / 1000000u), static_cast<double>(wall), 2.0);
}

TEST(TimeValues, BreaksTimesIntoPartsInUtcAndLocalTime)
{
    ScopedTimeZone zone(centralEurope);
    const struct
    {
        Utils::Time time;
        bool local;
        Utils::TimeParts expected;
    } cases[] = {
        {0, false, {1970, 0, 1, 0, 0, 0, 0, 4}},
        {0, true, {1970, 0, 1, 1, 0, 0, 0, 4}},
        {march5, false, {2024, 2, 5, 14, 7, 9, 123, 2}},
        {march5, true, {2024, 2, 5, 15, 7, 9, 123, 2}},
        {july1, false, {2024, 6, 1, 10, 30, 0, 456, 1}},
        {july1, true, {2024, 6, 1, 12, 30, 0, 456, 1}},
        {seconds(1709647629) + 999999, false, {2024, 2, 5, 14, 7, 9, 999, 2}},
        // Far beyond the year 3000 the calendar still works.
        {seconds(32535216000), false, {3001, 0, 1, 0, 0, 0, 0, 4}},
        {UINT64_MAX, false, {586524, 0, 19, 8, 1, 49, 551, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.local ? Utils::localTimeParts(c.time) : Utils::utcTimeParts(c.time), c.expected)
            << c.time << (c.local ? " local" : " utc");
}

TEST(TimeValues, FormatsPartsInFixedLayouts)
{
    ScopedTimeZone zone("UTC");
    const struct
    {
        bool date;
        bool time;
        bool milliseconds;
        const char* expected;
    } cases[] = {
        {false, true, true, "14:07:09.123"},
        {false, true, false, "14:07:09"},
        {true, true, true, "2024/03/05 14:07:09.123"},
        {true, true, false, "2024/03/05 14:07:09"},
        {true, false, true, "2024/03/05 "},
        {true, false, false, "2024/03/05 "},
        {false, false, true, ""},
        {false, false, false, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utils::formatUtcTime(march5, c.date, c.time, c.milliseconds), c.expected);
        EXPECT_EQ(Utils::formatLocalTime(march5, c.date, c.time, c.milliseconds), c.expected);
    }
    EXPECT_EQ(Utils::formatTimeParts(Utils::TimeParts(), true, true, true), "0000/01/00 00:00:00.000");
    EXPECT_EQ(Utils::formatUtcTime(seconds(32535216000), true, true, false), "3001/01/01 00:00:00");
}

TEST(TimeValues, LocalFormatFollowsSummerTime)
{
    ScopedTimeZone zone(centralEurope);
    EXPECT_EQ(Utils::formatLocalTime(march5, true, true, true), "2024/03/05 15:07:09.123");
    EXPECT_EQ(Utils::formatLocalTime(july1, true, true, false), "2024/07/01 12:30:00");
}

TEST(TimeValues, LocalPartsConvertBackInWinterAndSummer)
{
    const struct
    {
        const char* zone;
        Utils::Time time;
    } cases[] = {
        {"UTC", march5},
        {"UTC", july1},
        {centralEurope, march5},
        {centralEurope, july1}, // an hour off if summer time were ignored
        {centralEurope, seconds(1729989000)}, // 2024-10-27 02:30 CEST, the first of the doubled hours
        {centralEurope, 0},
        {"EST5EDT,M3.2.0,M11.1.0", july1},
    };
    for (const auto& c : cases)
    {
        ScopedTimeZone zone(c.zone);
        const Utils::TimeParts parts = Utils::localTimeParts(c.time);
        Utils::Time back = 1;
        ASSERT_TRUE(Utils::timeFromLocalParts(parts, back)) << c.zone << " " << c.time;
        EXPECT_EQ(back, c.time) << c.zone << " " << partsText(parts);
    }
}

TEST(TimeValues, RepeatedHourAlwaysGivesTheEarlierInstant)
{
    ScopedTimeZone zone(centralEurope);
    const Utils::Time firstPass = seconds(1729989000);  // 2024-10-27 02:30 CEST
    const Utils::Time secondPass = seconds(1729992600); // 2024-10-27 02:30 CET
    const Utils::TimeParts repeated{2024, 9, 27, 2, 30, 0, 0, 0};
    ASSERT_EQ(Utils::localTimeParts(firstPass), Utils::localTimeParts(secondPass));

    // The C library's answer for such parts depends on what it converted
    // before; ours must not.
    const Utils::TimeParts before[] = {
        {2024, 0, 1, 0, 0, 0, 0, 0},
        {2024, 6, 1, 0, 0, 0, 0, 0},
        {2024, 9, 27, 3, 30, 0, 0, 0},
        {2024, 9, 27, 1, 30, 0, 0, 0},
    };
    for (const auto& primer : before)
    {
        Utils::Time ignored = 0;
        ASSERT_TRUE(Utils::timeFromLocalParts(primer, ignored));
        Utils::Time time = 0;
        ASSERT_TRUE(Utils::timeFromLocalParts(repeated, time));
        EXPECT_EQ(time, firstPass) << "after " << partsText(primer);
    }
}

TEST(TimeValues, LocalPartsOutsideTheRangeAreRefused)
{
    ScopedTimeZone zone(centralEurope);
    Utils::Time time = 42;
    // 1969-12-31 23:59:59 UTC: before the first time there is.
    EXPECT_FALSE(Utils::timeFromLocalParts({1970, 0, 1, 0, 59, 59, 0, 0}, time));
    EXPECT_FALSE(Utils::timeFromLocalParts({1900, 0, 1, 0, 0, 0, 0, 0}, time));
    // Years whose microseconds leave 64 bits, and years tm cannot hold.
    for (const int32_t year : {600000, 1000000, INT_MAX, INT_MIN, INT_MIN + 1899, -1000000})
        EXPECT_FALSE(Utils::timeFromLocalParts({year, 0, 1, 0, 0, 0, 0, 0}, time)) << year;
    EXPECT_EQ(time, 42u);
    // The last years that fit still give a time of their own.
    ASSERT_TRUE(Utils::timeFromLocalParts({500000, 0, 1, 0, 0, 0, 0, 0}, time));
    EXPECT_EQ(Utils::localTimeParts(time).year, 500000);

    // The weekday plays no part; the hour skipped in spring moves forward.
    ASSERT_TRUE(Utils::timeFromLocalParts({2024, 2, 31, 2, 30, 0, 0, 6}, time));
    EXPECT_EQ(time, seconds(1711848600)); // 01:30 UTC = 03:30 CEST
}

TEST(TimeValues, WritesMailHeaderDates)
{
    const struct
    {
        const char* zone;
        Utils::Time time;
        const char* expected;
    } cases[] = {
        {centralEurope, seconds(1704460029), "Fri, 5 Jan 2024 14:07:09 +0100"},
        {centralEurope, july1, "Mon, 1 Jul 2024 12:30:00 +0200"},
        {"UTC", march5, "Tue, 5 Mar 2024 14:07:09 -0000"},
        {"EST5EDT,M3.2.0,M11.1.0", march5, "Tue, 5 Mar 2024 09:07:09 -0500"},
        {"<+0530>-5:30", march5, "Tue, 5 Mar 2024 19:37:09 +0530"},
        {"<-0330>3:30", march5, "Tue, 5 Mar 2024 10:37:09 -0330"},
    };
    for (const auto& c : cases)
    {
        ScopedTimeZone zone("UTC");
        // The zone is read from the environment at the call, without a tzset of ours.
        setenv("TZ", c.zone, 1);
        EXPECT_EQ(Utils::formatRfc2822Date(c.time), c.expected) << c.zone;
    }
}

TEST(TimeValues, DescribesATimeAsCountAndUtcDate)
{
    std::ostringstream out;
    {
        ObjectDescriber describer(out);
        describer.beginObject("Stamp");
        out << std::hex;
        Utils::describeTime(describer, march5);
        describer.endObject();
    }
    EXPECT_EQ(out.str(), "[Stamp: UnixTimeUS=1709647629123000 GMT='2024/03/05 14:07:09.123']");
}
