#include "platform/ClassicLocale.h"
#include "platform/LocaleDateText.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using TestSupport::ScopedEnvironment;

TEST(LocaleDateText, FormatLocaleComesFromTheEnvironment)
{
    struct Case
    {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8", "de_DE"},
        {nullptr, "fr_FR.UTF-8", "en_GB.UTF-8", "fr_FR"},
        {"", "", "en_GB.UTF-8", "en_GB"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr_RS"},
        {nullptr, nullptr, "pt_BR", "pt_BR"},
        {"C", "fr_FR.UTF-8", nullptr, "en_US_POSIX"},
        {nullptr, "POSIX", nullptr, "en_US_POSIX"},
        {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    for (const auto& c : cases)
    {
        ScopedEnvironment all("LC_ALL", c.all);
        ScopedEnvironment time("LC_TIME", c.time);
        ScopedEnvironment lang("LANG", c.lang);
        EXPECT_EQ(Platform::userFormatLocale(), c.expected) << c.expected;
    }
}

TEST(LocaleDateText, WritesTheWallClockOfTheChosenZone)
{
    TestSupport::ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    // 2024-01-15 18:30:00 UTC: 13:30 in New York winter time.
    constexpr Utils::Time time = 1705343400000000ull;
    struct Case
    {
        Platform::EDateTextStyle style;
        bool local;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {Platform::dtsShortTime, true, "de_DE", "13:30"},
        {Platform::dtsShortTime, false, "de_DE", "18:30"},
        {Platform::dtsLongDate, true, "de_DE", "15. Januar 2024"},
        {Platform::dtsShortDate, false, "de_DE", "15.01.24"},
        {Platform::dtsShortDate, true, "en_US", "1/15/24"},
        {Platform::dtsLongDate, false, "en_US", "January 15, 2024"},
        {Platform::dtsShortTime, false, "en_US", "6:30\xE2\x80\xAFPM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::formatDateText(c.style, time, c.local, c.locale), c.expected) << c.expected;
}

TEST(ClassicLocale, ReadsWholeNumbersWithADecimalPointOnly)
{
    TestSupport::ScopedThreadLocale german(TestSupport::decimalCommaLocale);
    struct Case
    {
        std::string text;
        bool whole;
    };
    const Case cases[] = {
        {"1.5", true}, {"1,5", false}, {" 12", true}, {"12 ", false},  {"", false},
        {"0x1A", true}, {"inf", true},  {"x", false},  {std::string("1\0", 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::parsesWholeAsDouble(c.text.data(), c.text.size()), c.whole) << c.text;
}
