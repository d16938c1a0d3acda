/*
 * Checks the group of variables that setDateTime stores for one instant, each named by a prefix
 * plus a suffix such as Hour or DateShort. Times go in as microseconds since 1970 in UTC and come
 * out as local or UTC texts. GermanDates has to be alive while a set is filled, because the
 * expected texts depend on its locale and time zone.
 */
#include "translation/VariableSet.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using Translation::VariableSet;
using TestSupport::ScopedEnvironment;

namespace
{

// 2024-03-05 13:07:09.250 UTC, a Tuesday; 14:07 in Central European winter time.
constexpr Utils::Time instant = 1709644029250000ull;

struct Expected
{
    const char* suffix;
    const char* local;
    const char* utc;
};

const Expected expected[] = {
    {"Year", "2024", "2024"},
    {"Month", "3", "3"},
    {"Day", "5", "5"},
    {"Hour", "14", "13"},
    {"Minute", "7", "7"},
    {"Second", "9", "9"},
    {"WeekDay", "Tue", "Tue"},
    {"TimeStamp", "1709644029", "1709644029"},
    {"Time", "14:07", "13:07"},
    {"DateLong", "5. M\xC3\xA4rz 2024", "5. M\xC3\xA4rz 2024"},
    {"DateShort", "05.03.24", "05.03.24"},
};

// The format locale comes from LC_ALL, else LC_TIME, else LANG.
class GermanDates
{
    // LC_ALL would win over LC_TIME, so it is given no value; LANG differs on purpose, so that
    // German texts can only come from LC_TIME.
    ScopedEnvironment FAll{"LC_ALL", nullptr};
    ScopedEnvironment FTime{"LC_TIME", "de_DE.UTF-8"};
    ScopedEnvironment FLang{"LANG", "en_US.UTF-8"};
    TestSupport::ScopedTimeZone FZone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

} // namespace

TEST(VariableSetDateTime, StoresTheCalendarPartsAndTexts)
{
    GermanDates german;
    for (const bool local : {true, false})
    {
        VariableSet set;
        set.setDateTime("Start", instant, local);
        // Comparing the count also catches a stored variable that the table does not list.
        EXPECT_EQ(set.variables().size(), std::size(expected));
        for (const auto& e : expected)
            EXPECT_EQ(set.find(std::string("Start") + e.suffix), local ? e.local : e.utc) << e.suffix << " local " << local;
    }
}

TEST(VariableSetDateTime, SetKeepsAndReplaceOverwrites)
{
    GermanDates german;
    VariableSet kept;
    kept.set("EndHour", "old");
    kept.setDateTime("End", instant, false);
    EXPECT_EQ(kept.find("EndHour"), "old");
    EXPECT_EQ(kept.find("EndMinute"), "7");

    VariableSet replaced;
    replaced.set("EndHour", "old");
    replaced.setDateTime("End", instant, false, true);
    EXPECT_EQ(replaced.find("EndHour"), "13");

    // A second replace follows the new time.
    replaced.setDateTime("End", instant + 3600ull * 1000000ull, false, true);
    // One hour was added, so 13:07 becomes 14:07.
    EXPECT_EQ(replaced.find("EndHour"), "14");
    EXPECT_EQ(replaced.find("EndTime"), "14:07");
}

TEST(VariableSetDateTime, SummerTimeMovesTheLocalParts)
{
    GermanDates german;
    // 2024-07-01 10:00:00 UTC is 12:00 in Central European summer time.
    VariableSet set;
    // An empty prefix leaves the bare suffixes as names. Summer time puts the zone two hours ahead
    // of UTC, so 10:00 becomes 12:00, where winter time would give 11:00.
    set.setDateTime("", 1719828000000000ull, true);
    EXPECT_EQ(set.find("Hour"), "12");
    EXPECT_EQ(set.find("Month"), "7");
    EXPECT_EQ(set.find("Time"), "12:00");
    EXPECT_EQ(set.find("DateShort"), "01.07.24");
}
