#include "core/StringUtils.h"
#include "core/ToString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <locale>
#include <string>
#include <vector>

namespace
{

using Strings = std::vector<std::string>;

enum EColour
{
    colRed,
    colGreen
};

std::ostream& operator<<(std::ostream& out, EColour colour)
{
    return out << (colour == colRed ? "red" : "green");
}

// A locale that writes numbers the way many desktops do: decimal comma and
// thousands grouping.
struct CommaNumbers : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class ScopedGlobalLocale
{
public:
    explicit ScopedGlobalLocale(const std::locale& locale) : FOld(std::locale::global(locale)) {}
    ~ScopedGlobalLocale() { std::locale::global(FOld); }

private:
    std::locale FOld;
};

} // namespace

TEST(ToString, WritesValuesInTheirDefaultStreamForm)
{
    EXPECT_EQ(Utils::toString(uint32_t{4000000000u}), "4000000000");
    EXPECT_EQ(Utils::toString(int32_t{-17}), "-17");
    EXPECT_EQ(Utils::toString(uint64_t{18446744073709551615ull}), "18446744073709551615");
    EXPECT_EQ(Utils::toString(1.5f), "1.5");
    EXPECT_EQ(Utils::toString(1234567.0f), "1.23457e+06"); // %g with 6 digits
    EXPECT_EQ(Utils::toString(0.1f), "0.1");
    EXPECT_EQ(Utils::toString("text with blanks"), "text with blanks");
    EXPECT_EQ(Utils::toString(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(Utils::toString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Utils::toString(colGreen), "green");
    EXPECT_EQ(Utils::toString(uint8_t{65}), "65"); // a byte is a number, not 'A'
}

TEST(ToString, IgnoresTheUsersNumberLocale)
{
    ScopedGlobalLocale comma(std::locale(std::locale::classic(), new CommaNumbers));
    EXPECT_EQ(Utils::toString(2.25f), "2.25");
    EXPECT_EQ(Utils::toString(uint32_t{1234567}), "1234567");
}

TEST(Trim, RemovesSetCharactersAtBothEndsOnly)
{
    const struct
    {
        std::string text;
        std::string set;
        std::string expected;
    } cases[] = {
        {"  a b  ", " ", "a b"},
        {"xxaxbxx", "x", "axb"},
        {"abc", "", "abc"},
        {"    ", " ", ""},
        {"", " ", ""},
        {"-+a+-", "+-", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::trim(c.text, c.set), c.expected) << "'" << c.text << "'";

    // A character array as the set brings its terminating NUL along.
    EXPECT_EQ(Utils::trim(std::string("ab\0\0 ", 5), " "), "ab");
    EXPECT_EQ(Utils::trim(std::string("ab\0\0 ", 5), std::string(" ")), std::string("ab\0\0", 4));
    EXPECT_EQ(Utils::trim(std::wstring(L"\0 \u00e4 \0", 5), L" "), L"\u00e4");
}

TEST(Trim, WhitespaceTrimCleansFixedWidthDriveTexts)
{
    const struct
    {
        std::string field;
        std::string expected;
    } cases[] = {
        {std::string("Model X 1\0\0\0\0\0\0\0", 16), "Model X 1"},
        {"  \t SERIAL42  ", "SERIAL42"},
        {"        ", ""},
        {std::string("\0\0\0\0", 4), ""},
        {"FW 1.0\n", "FW 1.0\n"}, // only blank, TAB and NUL count
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::trimWhitespace(c.field), c.expected);
}

TEST(Split, CutsAtSeparatorsAndTrimsEachPiece)
{
    const struct
    {
        std::string text;
        std::string separators;
        std::string trimSet;
        Strings expected;
    } cases[] = {
        {"user, system ,en,any", ",", " ", {"user", "system", "en", "any"}},
        {"   ", ",", " ", {}},
        {"", ",", "", {}},
        {"a,,b", ",", " ", {"a", "", "b"}},
        {"a,b,", ",", "", {"a", "b", ""}},
        {",a", ",", "", {"", "a"}},
        {"a;b,c", ",;", "", {"a", "b", "c"}},
        {" a,b ", "", " ", {"a,b"}},
    };
    for (const auto& c : cases)
    {
        Strings out{"kept"};
        Utils::split(c.text, c.separators, c.trimSet, out);
        Strings expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << "'" << c.text << "'";
    }

    std::vector<std::wstring> wide;
    Utils::split(L"\u00e4, \u00f6 ,", L",", L" ", wide);
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"\u00e4", L"\u00f6", L""}));
}

TEST(Tokenize, ScansItemsWithQuotesAndEscapes)
{
    const struct
    {
        std::string text;
        bool keepEmpty;
        bool result;
        Strings expected;
    } cases[] = {
        {"a,,b", false, true, {"a", "b"}},
        {"a,,b", true, true, {"a", "", "b"}},
        {",a,", true, true, {"a", ""}},
        {",a,", false, true, {"a"}},
        {"", true, true, {}},
        {",", true, true, {""}},
        {"\"x,y\",z", false, true, {"x,y", "z"}},
        {"\"\",z", false, true, {"", "z"}},
        {"a\"b,c", false, true, {"a\"b", "c"}}, // a quote inside an item is plain
        {"a\\,b,c", false, true, {"a,b", "c"}},
        {"\\\"a,b", false, true, {"\"a", "b"}},
        {"\"a\\\"b\"", false, true, {"a\"b"}},
        {"a,\"open,end", false, false, {"a", "open,end"}},
        {"a,b\\", false, false, {"a"}},
        {"\"ab\\", false, false, {}},
        // A separator right behind a closing quote ends that item only.
        {"\"a\",\"b\"", true, true, {"a", "b"}},
        {"\"a\",,\"b\"", true, true, {"a", "", "b"}},
        {"\"a\",", true, true, {"a", ""}},
        {"\"a\"", true, true, {"a"}},
    };
    for (const auto& c : cases)
    {
        Strings out;
        EXPECT_EQ(Utils::tokenize(c.text, ",", "\"", "\\", c.keepEmpty, out), c.result) << c.text;
        EXPECT_EQ(out, c.expected) << c.text << " keepEmpty=" << c.keepEmpty;
    }
}

TEST(Tokenize, WideFormTreatsEveryCharacterWhole)
{
    std::vector<std::wstring> out;
    EXPECT_TRUE(Utils::tokenize(L"\u00e4\u2192\u00f6\u2192\u201cx\u2192y\u201c", L"\u2192", L"\u201c", L"", false, out));
    EXPECT_EQ(out, (std::vector<std::wstring>{L"\u00e4", L"\u00f6", L"x\u2192y"}));
}

TEST(AsciiCase, MapsOnlyAsciiLettersAndChecksPrintableText)
{
    const std::string mixed = "Ab-Z\xC3\xA4\xC3\x84@[`{";
    EXPECT_EQ(Utils::toLowerAsciiLetters(mixed), "ab-z\xC3\xA4\xC3\x84@[`{");
    EXPECT_EQ(Utils::toUpperAscii(mixed), "AB-Z\xC3\xA4\xC3\x84@[`{");
    EXPECT_EQ(Utils::toUpperAscii("\xC3\xA4"), "\xC3\xA4");

    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(Utils::toLowerAscii("English_US.1252"), "english_us.1252");
    EXPECT_EQ(Utils::toUpperAsciiLocale("en_us \xC3\xA4"), "EN_US \xC3\xA4");
    std::setlocale(LC_CTYPE, previous.c_str());

    const struct
    {
        std::string text;
        bool printable;
        bool lower;
        bool upper;
    } cases[] = {
        {"abc", true, true, false},
        {"abc\t", false, false, false},
        {"ABC", true, false, true},
        {"", true, true, true},
        {"1-2 !", true, true, true},
        {"\x7F", true, true, true},
        {"a\x80", false, false, false},
        {"A\xC3\xA4", false, false, false},
        {std::string("a\0", 2), false, false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utils::isPrintableAscii(c.text), c.printable) << c.text;
        EXPECT_EQ(Utils::isLowerAscii(c.text), c.lower) << c.text;
        EXPECT_EQ(Utils::isUpperAscii(c.text), c.upper) << c.text;
    }
}
