#include "core/TextConversion.h"

#include "tests/support/ByteLists.h"

#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>
#include <string>

using namespace Utils;

namespace
{

using TestSupport::bytes;

// UTF-8 input is cut before its first ill-formed or truncated sequence; the
// wide and the UTF-16 forms cut at the same place.
TEST(TextConversion, Utf8IsCutAtTheFirstBadSequence)
{
    const struct
    {
        const char* name;
        std::string input;
        std::u16string utf16;
        std::wstring wide;
    } cases[] = {
        {"empty", "", u"", L""},
        {"well-formed", "gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", u"gr\u00FC\u00DFe \U0001F600",
         L"gr\u00FC\u00DFe \U0001F600"},
        {"byte FF", bytes({0x61, 0x62, 0x63, 0xFF, 0x64, 0x65, 0x66}), u"abc", L"abc"},
        {"truncated at the end", bytes({0x61, 0xC3}), u"a", L"a"},
        {"ED with a low second byte", bytes({0xED, 0x41, 0x80}), u"", L""},
        {"F4 with a low second byte", bytes({0xF4, 0x41, 0x80, 0x80}), u"", L""},
        {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), u"", L""},
        {"overlong slash", bytes({0x61, 0xC0, 0xAF, 0x62}), u"a", L"a"},
        {"stray continuation", bytes({0x61, 0xBF, 0x62}), u"a", L"a"},
        {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf16(c.input), c.utf16);
        EXPECT_EQ(toUtf16String(c.input), c.utf16);
        EXPECT_EQ(toWide(c.input), c.wide);
        if (c.input.find('\0') == std::string::npos)
        {
            EXPECT_EQ(toUtf16(c.input.c_str()), c.utf16);
            EXPECT_EQ(toWide(c.input.c_str()), c.wide);
        }
    }
    EXPECT_EQ(toUtf16(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(toWide(static_cast<const char*>(nullptr)), L"");
}

TEST(TextConversion, Utf16ToUtf8PassesLoneSurrogatesThrough)
{
    const struct
    {
        const char* name;
        std::u16string input;
        std::string utf8;
    } cases[] = {
        {"lone high inside", {0x41, 0xD800, 0x42}, bytes({0x41, 0xED, 0xA0, 0x80, 0x42})},
        {"high at the end", {0x41, 0xD800}, "A"},
        {"lone low", {0xDC00}, bytes({0xED, 0xB0, 0x80})},
        {"pair", {0xD83D, 0xDE00}, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"three-byte units", {0xFFFF, 0x20AC}, bytes({0xEF, 0xBF, 0xBF, 0xE2, 0x82, 0xAC})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(c.input), c.utf8);
        EXPECT_EQ(toUtf8Growing(c.input), c.utf8);
    }
}

// Wide text holds UTF-32: surrogate values pass through as their own 3-byte
// form, values above U+10FFFF (and negative units) become U+FFFD.
TEST(TextConversion, WideToUtf8FollowsTheUtf32Rules)
{
    const std::string replacement = bytes({0xEF, 0xBF, 0xBD});
    const struct
    {
        const char* name;
        std::wstring input;
        std::string utf8;
    } cases[] = {
        {"every length", L"A\u00E4\u20AC\U0001F600", bytes({0x41, 0xC3, 0xA4, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80})},
        {"surrogate value", {L'A', static_cast<wchar_t>(0xD800), L'B'}, bytes({0x41, 0xED, 0xA0, 0x80, 0x42})},
        {"above U+10FFFF", {L'A', static_cast<wchar_t>(0x110000), L'B'}, "A" + replacement + "B"},
        {"negative unit", {static_cast<wchar_t>(-1), L'B'}, replacement + "B"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(c.input), c.utf8);
        EXPECT_EQ(toUtf8(c.input.c_str()), c.utf8);
        EXPECT_EQ(toUtf8Growing(c.input), c.utf8);
        const std::u32string asUtf32(c.input.begin(), c.input.end());
        EXPECT_EQ(toUtf8(asUtf32), c.utf8);
        EXPECT_EQ(toUtf8Growing(asUtf32), c.utf8);
    }
    EXPECT_EQ(toUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(TextConversion, Utf32ToUtf16ReplacesWhatUtf16CannotHold)
{
    const std::u32string input = {0x41, 0xD800, 0x42, 0x110000, 0x1F600, 0x43};
    const std::u16string expected = {0x41, 0xFFFD, 0x42, 0xFFFD, 0xD83D, 0xDE00, 0x43};
    EXPECT_EQ(toUtf16String(input), expected);
    EXPECT_EQ(toUtf16Growing(input), expected);
    EXPECT_EQ(toUtf16Growing(std::wstring(input.begin(), input.end())), expected);

    // A lone surrogate keeps its value on the way to 32 bits; nothing after it is lost.
    EXPECT_EQ(toUtf32String(std::u16string{0x41, 0xDC00, 0x42, 0xD83D, 0xDE00}),
              (std::u32string{0x41, 0xDC00, 0x42, 0x1F600}));
    EXPECT_EQ(toUtf32String(bytes({0x41, 0xF0, 0x9F, 0x98, 0x80, 0xFF, 0x42})), (std::u32string{0x41, 0x1F600}));
}

// The growing forms from wide text stop at its first NUL, the plain forms do
// not; the growing forms to UTF-16 cut their result there.
TEST(TextConversion, NulHandlingOfTheGrowingForms)
{
    const std::wstring wide(L"ab\0cd", 5);
    EXPECT_EQ(toUtf8Growing(wide), "ab");
    EXPECT_EQ(toUtf8(wide), std::string("ab\0cd", 5));
    EXPECT_EQ(toUtf32String(wide), U"ab");
    EXPECT_EQ(toUtf16Growing(wide), u"ab");

    EXPECT_EQ(toUtf16Growing(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(toUtf16Growing(std::u32string(U"ab\0cd", 5)), u"ab");
    EXPECT_EQ(toUtf16String(std::string("ab\0cd", 5)), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(toUtf8Growing(std::u16string(u"ab\0cd", 5)), std::string("ab\0cd", 5));
    EXPECT_EQ(toUtf8Growing(std::u32string(U"ab\0cd", 5)), std::string("ab\0cd", 5));
    EXPECT_EQ(toUtf32String(std::u16string(u"ab\0cd", 5)), std::u32string(U"ab\0cd", 5));
}

TEST(TextConversion, ValidityTests)
{
    const struct
    {
        std::string input;
        bool legalStart;
    } starts[] = {
        {"", false},
        {"A", true},
        {bytes({0x41, 0xFF}), true}, // only the first sequence counts
        {bytes({0xE2, 0x82}), false},
        {bytes({0xE2, 0x82, 0xAC, 0xFF}), true},
        {bytes({0xC0, 0x80}), false},
        {bytes({0x80}), false},
        {bytes({0xF4, 0x90, 0x80, 0x80}), false},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), true},
    };
    for (const auto& c : starts)
        EXPECT_EQ(isLegalUtf8Start(c.input), c.legalStart) << testing::PrintToString(c.input);

    const struct
    {
        std::u16string input;
        bool valid;
    } utf16[] = {
        {u"", true},
        {u"abc \U0001F600", true},
        {{0x41, 0xD800, 0x42}, false},
        {{0x41, 0xD800}, false},
        {{0xDC00}, false},
        // The buffer of the check is refilled: a fault late in a long text still counts.
        {std::u16string(1000, u'\u20AC') + u'\xDC00', false},
        {std::u16string(1000, u'\u20AC'), true},
    };
    for (const auto& c : utf16)
        EXPECT_EQ(isValidUtf16(c.input), c.valid) << c.input.size() << " units";

    const struct
    {
        std::u32string input;
        bool valid;
    } utf32[] = {
        {U"", true},
        {U"abc\U0010FFFF", true},
        {{0x41, 0xDFFF}, false},
        {{0x110000, 0x41}, false},
        {std::u32string(1000, U'\U0001F600') + U'\x110000', false},
        // Early in a text longer than the buffer the check converts into.
        {std::u32string(1, U'\x110000') + std::u32string(300, U'A'), false},
        {std::u32string(1, U'\xFFFFFFFF') + std::u32string(300, U'A'), false},
        {std::u32string(300, U'A') + U'\xD800' + std::u32string(300, U'A'), false},
    };
    for (const auto& c : utf32)
    {
        EXPECT_EQ(isValidUtf32(c.input), c.valid) << c.input.size() << " code points";
        EXPECT_EQ(isValidUtf32(std::wstring(c.input.begin(), c.input.end())), c.valid);
    }
}

// Switches the C library's character type locale for one test.
class ScopedCtypeLocale
{
public:
    explicit ScopedCtypeLocale(const char* name)
    {
        FOld = std::setlocale(LC_CTYPE, nullptr);
        FActive = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~ScopedCtypeLocale() { std::setlocale(LC_CTYPE, FOld.c_str()); }
    bool active() const { return FActive; }

private:
    std::string FOld;
    bool FActive = false;
};

TEST(TextConversion, LocaleConversionsInAUtf8Locale)
{
    ScopedCtypeLocale locale("C.UTF-8");
    if (!locale.active())
        GTEST_SKIP() << "the C library has no C.UTF-8 locale";

    std::wstring wide = L"stale";
    localeToWide("gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", wide);
    EXPECT_EQ(wide, L"gr\u00FC\u00DFe \U0001F600");

    std::string narrow = "stale";
    wideToLocale(L"gr\u00FC\u00DFe \U0001F600", narrow);
    EXPECT_EQ(narrow, "gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");

    // Four bytes for every character: the buffer must not cut the text short.
    const std::wstring faces(500, L'\U0001F600');
    wideToLocale(faces, narrow);
    EXPECT_EQ(narrow, toUtf8(faces));

    // Failures and empty input leave an empty text, not the old one.
    wide = L"stale";
    localeToWide(bytes({0x61, 0xFF, 0x62}), wide);
    EXPECT_EQ(wide, L"");
    wide = L"stale";
    localeToWide("", wide);
    EXPECT_EQ(wide, L"");
    narrow = "stale";
    wideToLocale({L'a', static_cast<wchar_t>(0xD800)}, narrow);
    EXPECT_EQ(narrow, "");
    narrow = "stale";
    wideToLocale(L"", narrow);
    EXPECT_EQ(narrow, "");
}

} // namespace
