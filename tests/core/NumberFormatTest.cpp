#include "core/DurationFormat.h"
#include "core/NumberFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(NumberFormat, PadsWithZeros)
{
    EXPECT_EQ(Utils::toStringZeroPadded(7, 3), "007");
    EXPECT_EQ(Utils::toStringZeroPadded(12345, 3), "12345");
    EXPECT_EQ(Utils::toStringZeroPadded(0, 0), "0");
    EXPECT_EQ(Utils::toStringZeroPadded(UINT64_MAX, 22), "0018446744073709551615");
}

TEST(NumberFormat, WritesPercentagesCutNotRounded)
{
    const struct
    {
        uint64_t part;
        uint64_t whole;
        uint32_t decimals;
        std::string expected;
    } cases[] = {
        {1, 3, 2, "33.33"},
        {2, 3, 1, "66.6"},
        {2, 3, 2, "66.66"},
        {0, 5, 2, "0"},
        {1, 0, 2, "0"},
        {1, 1000, 2, "0.10"},
        {1, 100000, 2, "0"},
        {5, 5, 1, "100.0"},
        {3, 2, 1, "150.0"},
        {1, 3, 0, "33"},
        // Counts of bytes on large disks: the intermediate product exceeds 64 bits.
        {8000000000000000000ull, 16000000000000000000ull, 2, "50.00"},
        {UINT64_MAX, 1, 1, "1844674407370955161500.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::formatPercent(c.part, c.whole, c.decimals), c.expected)
            << c.part << "/" << c.whole << " decimals " << c.decimals;
}

TEST(NumberFormat, WritesSizesInDecimalAndBinaryUnits)
{
    const struct
    {
        bool binary;
        uint64_t count;
        uint32_t integerDigits;
        uint32_t fractionDigits;
        std::string expected;
    } cases[] = {
        {false, 1536, 3, 2, "1.53 k"},
        {true, 1536, 3, 2, "1.50 k"},
        {true, 500, 3, 2, "500.00"},
        {false, 500, 3, 2, "500.00"},
        {true, 1048576, 3, 1, "1.0 M"},
        {false, 0, 3, 2, "0"},
        {false, 999999, 3, 3, "999.999 k"},
        {false, 1999, 4, 2, "1999.00"},
        {false, 1999, 0, 1, "1.9 k"}, // at least one integer digit
        {false, 1536, 3, 0, "1 k"},
        {false, 1536, 3, 7, "1.536 k"},
        {false, 1000000000000000000ull, 3, 1, "1000.0 P"}, // no unit beyond P
        {true, 1099511627776ull * 3 / 2, 3, 3, "1.500 T"},
        {false, UINT64_MAX, 19, 2, "18446744073709551.61 k"},
        {false, UINT64_MAX, 20, 2, "18446744073709551615.00"},
    };
    for (const auto& c : cases)
    {
        const std::string text = c.binary ? Utils::formatBinarySize(c.count, c.integerDigits, c.fractionDigits)
                                          : Utils::formatDecimalSize(c.count, c.integerDigits, c.fractionDigits);
        EXPECT_EQ(text, c.expected) << (c.binary ? "binary " : "decimal ") << c.count;
    }
}

TEST(DurationFormat, WritesDurations)
{
    const struct
    {
        uint64_t nanoseconds;
        const char* expected;
    } cases[] = {
        {0, "0 s"},
        {999, "999 ns"},
        {1000, "1 us"},
        {1500000, "1500 us"},
        {3000000, "3 ms"},
        {2000000000, "2 s"},
        {60000000000, "60 s"},
        {1000000000000001ull, "1000000000000001 ns"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::formatNanoseconds(c.nanoseconds), c.expected) << c.nanoseconds;

    EXPECT_EQ(Utils::formatHoursMinutesSeconds(3725), "01:02:05");
    EXPECT_EQ(Utils::formatHoursMinutesSeconds(360000), "100:00:00");
    EXPECT_EQ(Utils::formatHoursMinutesSeconds(0), "00:00:00");
    EXPECT_EQ(Utils::formatHoursMinutesSeconds(UINT32_MAX), "1193046:28:15");
    EXPECT_EQ(Utils::formatMinutesSeconds(3725), "02:05");
    EXPECT_EQ(Utils::formatMinutesSeconds(59), "00:59");
}
