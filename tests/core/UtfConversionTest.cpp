#include "core/UtfConversion.h"

#include "tests/support/ByteLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace Utils
{
// Readable failures for the scoped enumeration.
void PrintTo(ConversionResult result, std::ostream* out)
{
    switch (result)
    {
    case ConversionResult::ok: *out << "ok"; return;
    case ConversionResult::sourceExhausted: *out << "sourceExhausted"; return;
    case ConversionResult::sourceIllegal: *out << "sourceIllegal"; return;
    case ConversionResult::targetExhausted: *out << "targetExhausted"; return;
    }
    *out << "ConversionResult(" << static_cast<int>(result) << ")";
}
} // namespace Utils

using namespace Utils;

namespace
{

using TestSupport::bytes;

constexpr bool strict = false;
constexpr bool lenient = true;
constexpr std::size_t ample = 64;

template <class In, class Out>
struct ConversionCase
{
    const char* name;
    std::basic_string<In> input;
    std::size_t capacity;
    bool lenient;
    ConversionResult result;
    std::basic_string<Out> output;
};

template <class In, class Out>
using BufferConversion = std::function<ConversionResult(const In*, std::size_t, Out*, std::size_t,
                                                        std::size_t*, bool)>;
template <class In, class Out>
using Append = std::function<EConvertStatus(const In*&, const In*, std::basic_string<Out>&, bool)>;

ConversionResult asResult(EConvertStatus status)
{
    switch (status)
    {
    case csOK: return ConversionResult::ok;
    case csSourceExhausted: return ConversionResult::sourceExhausted;
    case csSourceIllegal: return ConversionResult::sourceIllegal;
    case csTargetExhausted: break;
    }
    ADD_FAILURE() << "a growing conversion ran out of room";
    return ConversionResult::targetExhausted;
}

// Runs every case through the buffer wrapper and, where the buffer was large
// enough, through the growing routine, which must give the same output
// (appended after what the string held) and the same verdict.
template <class In, class Out>
void runCases(const std::vector<ConversionCase<In, Out>>& cases, BufferConversion<In, Out> convert, Append<In, Out> append)
{
    const Out guard = static_cast<Out>(0x5A);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Out> target(c.capacity + 1, guard);
        std::size_t written = 12345;
        EXPECT_EQ(convert(c.input.data(), c.input.size(), target.data(), c.capacity, &written, c.lenient), c.result);
        ASSERT_LE(written, c.capacity);
        EXPECT_EQ(std::basic_string<Out>(target.data(), written), c.output);
        EXPECT_EQ(target[c.capacity], guard) << "wrote beyond the capacity";

        // The count pointer may be null.
        convert(c.input.data(), c.input.size(), target.data(), c.capacity, nullptr, c.lenient);

        if (c.result == ConversionResult::targetExhausted)
            continue;
        const std::basic_string<Out> before(2, guard);
        std::basic_string<Out> grown = before;
        const In* source = c.input.data();
        EXPECT_EQ(asResult(append(source, c.input.data() + c.input.size(), grown, c.lenient)), c.result);
        EXPECT_EQ(grown, before + c.output);
    }
}

TEST(UtfConversion, Utf8ToUtf16)
{
    const std::vector<ConversionCase<char, char16_t>> cases = {
        {"ascii", "abc", ample, strict, ConversionResult::ok, u"abc"},
        {"empty", "", ample, strict, ConversionResult::ok, u""},
        {"two bytes", bytes({0xC2, 0x80, 0xDF, 0xBF}), ample, strict, ConversionResult::ok, {0x80, 0x7FF}},
        {"three bytes", bytes({0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}), ample, strict, ConversionResult::ok, {0x800, 0xFFFF}},
        {"four bytes to a pair", bytes({0xF0, 0x9F, 0x98, 0x80}), ample, strict, ConversionResult::ok, {0xD83D, 0xDE00}},
        {"largest code point", bytes({0xF4, 0x8F, 0xBF, 0xBF}), ample, strict, ConversionResult::ok, {0xDBFF, 0xDFFF}},
        {"pair needs two units", bytes({0xF0, 0x9F, 0x98, 0x80}), 1, strict, ConversionResult::targetExhausted, u""},
        {"stops before the pair", bytes({0x41, 0xF0, 0x9F, 0x98, 0x80}), 2, lenient, ConversionResult::targetExhausted, u"A"},
        {"exact fit", "ab", 2, strict, ConversionResult::ok, u"ab"},
        {"no room at all", "a", 0, strict, ConversionResult::targetExhausted, u""},
        {"truncated three bytes", bytes({0xE2, 0x82}), ample, strict, ConversionResult::sourceExhausted, u""},
        {"truncated, lenient", bytes({0x61, 0xC3}), ample, lenient, ConversionResult::sourceExhausted, u"a"},
        {"overlong NUL strict", bytes({0xC0, 0x80}), ample, strict, ConversionResult::sourceIllegal, u""},
        {"overlong NUL lenient", bytes({0xC0, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"overlong three bytes", bytes({0xE0, 0x80, 0xAF}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"overlong four bytes", bytes({0xF0, 0x8F, 0xBF, 0xBF}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"encoded surrogate", bytes({0x61, 0xED, 0xA0, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u"a"},
        {"ED with low second byte", bytes({0xED, 0x41, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"F4 with low second byte", bytes({0xF4, 0x41, 0x80, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"lead F5", bytes({0xF5, 0x80, 0x80, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"five-byte form", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"stray continuation", bytes({0x61, 0x80, 0x62}), ample, lenient, ConversionResult::sourceIllegal, u"a"},
        {"bad third byte", bytes({0xE2, 0x82, 0x41}), ample, lenient, ConversionResult::sourceIllegal, u""},
        {"bad fourth byte", bytes({0xF0, 0x9F, 0x98, 0xC0}), ample, lenient, ConversionResult::sourceIllegal, u""},
    };
    runCases<char, char16_t>(cases, convertBufferUtf8ToUtf16,
                             [](const char*& s, const char* e, std::u16string& t, bool l) {
                                 return appendUtf8ToUtf16(s, e, t, l);
                             });
}

TEST(UtfConversion, Utf8ToUtf32)
{
    const std::vector<ConversionCase<char, char32_t>> cases = {
        {"mixed", bytes({0x41, 0xC3, 0xA4, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}), ample, strict,
         ConversionResult::ok, {0x41, 0xE4, 0x20AC, 0x1F600}},
        {"one unit per character", bytes({0xF0, 0x9F, 0x98, 0x80, 0x41}), 1, strict,
         ConversionResult::targetExhausted, {0x1F600}},
        {"truncated four bytes", bytes({0x41, 0xF0, 0x9F, 0x98}), ample, lenient,
         ConversionResult::sourceExhausted, {0x41}},
        {"encoded surrogate", bytes({0xED, 0xBF, 0xBF}), ample, lenient, ConversionResult::sourceIllegal, {}},
    };
    runCases<char, char32_t>(cases, convertBufferUtf8ToUtf32,
                             [](const char*& s, const char* e, std::u32string& t, bool l) {
                                 return appendUtf8ToUtf32(s, e, t, l);
                             });
}

TEST(UtfConversion, Utf16ToUtf8)
{
    const std::vector<ConversionCase<char16_t, char>> cases = {
        {"ascii and Latin-1", u"A\u00E4", ample, strict, ConversionResult::ok, bytes({0x41, 0xC3, 0xA4})},
        {"pair", {0xD83D, 0xDE00}, ample, strict, ConversionResult::ok, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"lone high strict", {0x41, 0xD800, 0x42}, ample, strict, ConversionResult::sourceIllegal, "A"},
        {"lone high lenient", {0x41, 0xD800, 0x42}, ample, lenient, ConversionResult::ok,
         bytes({0x41, 0xED, 0xA0, 0x80, 0x42})},
        {"lone low strict", {0xDC00}, ample, strict, ConversionResult::sourceIllegal, ""},
        {"lone low lenient", {0xDC00}, ample, lenient, ConversionResult::ok, bytes({0xED, 0xB0, 0x80})},
        {"reversed pair lenient", {0xDE00, 0xD83D, 0x41}, ample, lenient, ConversionResult::ok,
         bytes({0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD, 0x41})},
        {"high at the end strict", {0x41, 0xD800}, ample, strict, ConversionResult::sourceExhausted, "A"},
        {"high at the end lenient", {0x41, 0xD800}, ample, lenient, ConversionResult::sourceExhausted, "A"},
        {"pair needs four bytes", {0xD83D, 0xDE00}, 3, strict, ConversionResult::targetExhausted, ""},
        {"two bytes in one", {0x41, 0xE4}, 2, strict, ConversionResult::targetExhausted, "A"},
    };
    runCases<char16_t, char>(cases, convertBufferUtf16ToUtf8,
                             [](const char16_t*& s, const char16_t* e, std::string& t, bool l) {
                                 return appendUtf16ToUtf8(s, e, t, l);
                             });
}

TEST(UtfConversion, Utf16ToUtf32)
{
    const std::vector<ConversionCase<char16_t, char32_t>> cases = {
        {"pair", {0x41, 0xD83D, 0xDE00}, ample, strict, ConversionResult::ok, {0x41, 0x1F600}},
        {"lone low strict", {0x41, 0xDC00}, ample, strict, ConversionResult::sourceIllegal, {0x41}},
        {"lone low lenient", {0x41, 0xDC00}, ample, lenient, ConversionResult::ok, {0x41, 0xDC00}},
        {"lone high lenient", {0xD800, 0x42}, ample, lenient, ConversionResult::ok, {0xD800, 0x42}},
        {"high at the end", {0x41, 0xDBFF}, ample, lenient, ConversionResult::sourceExhausted, {0x41}},
        {"full", {0x41, 0x42}, 1, strict, ConversionResult::targetExhausted, {0x41}},
    };
    runCases<char16_t, char32_t>(cases, convertBufferUtf16ToUtf32,
                                 [](const char16_t*& s, const char16_t* e, std::u32string& t, bool l) {
                                     return appendUtf16ToUtf32(s, e, t, l);
                                 });
}

TEST(UtfConversion, Utf32ToUtf16)
{
    const std::vector<ConversionCase<char32_t, char16_t>> cases = {
        {"BMP and beyond", {0x41, 0xFFFF, 0x10000, 0x10FFFF}, ample, strict, ConversionResult::ok,
         {0x41, 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
        {"above U+10FFFF strict", {0x41, 0x110000, 0x42}, ample, strict, ConversionResult::sourceIllegal, u"AB"},
        {"above U+10FFFF lenient", {0x41, 0x110000, 0x42}, ample, lenient, ConversionResult::ok, u"A\uFFFDB"},
        {"surrogate strict", {0x41, 0xD800, 0x42}, ample, strict, ConversionResult::sourceIllegal, u"A"},
        {"surrogate lenient", {0x41, 0xDFFF, 0x42}, ample, lenient, ConversionResult::ok, u"A\uFFFDB"},
        {"pair needs two units", {0x1F600}, 1, strict, ConversionResult::targetExhausted, u""},
        {"stops before the pair", {0x41, 0x1F600}, 2, strict, ConversionResult::targetExhausted, u"A"},
    };
    runCases<char32_t, char16_t>(cases, convertBufferUtf32ToUtf16,
                                 [](const char32_t*& s, const char32_t* e, std::u16string& t, bool l) {
                                     return appendUtf32ToUtf16(s, e, t, l);
                                 });
}

TEST(UtfConversion, Utf32ToUtf8)
{
    const std::string replacement = bytes({0xEF, 0xBF, 0xBD});
    const std::vector<ConversionCase<char32_t, char>> cases = {
        {"every length", {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}, ample, strict, ConversionResult::ok,
         bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80,
                0xF4, 0x8F, 0xBF, 0xBF})},
        {"surrogate strict", {0x41, 0xD800, 0x42}, ample, strict, ConversionResult::sourceIllegal, "A"},
        {"surrogate lenient", {0x41, 0xD800, 0x42}, ample, lenient, ConversionResult::ok,
         bytes({0x41, 0xED, 0xA0, 0x80, 0x42})},
        {"above U+10FFFF strict", {0x41, 0x110000, 0x42}, ample, strict, ConversionResult::sourceIllegal,
         "A" + replacement + "B"},
        {"above U+10FFFF lenient", {0xFFFFFFFF, 0x42}, ample, lenient, ConversionResult::sourceIllegal,
         replacement + "B"},
        {"four bytes in three", {0x1F600}, 3, strict, ConversionResult::targetExhausted, ""},
    };
    runCases<char32_t, char>(cases, convertBufferUtf32ToUtf8,
                             [](const char32_t*& s, const char32_t* e, std::string& t, bool l) {
                                 return appendUtf32ToUtf8(s, e, t, l);
                             });
}

// The core stops with its own numbering and leaves both cursors where the
// unconverted input and the free room begin.
TEST(UtfConversion, CoreLeavesTheCursorsAtTheStop)
{
    const struct
    {
        const char* name;
        std::string input;
        std::size_t capacity;
        EConvertStatus status;
        std::size_t consumed;
        std::size_t written;
    } cases[] = {
        {"all", "abc", 8, csOK, 3, 3},
        {"room for one", "abc", 1, csTargetExhausted, 1, 1},
        {"pair does not fit", bytes({0x41, 0xF0, 0x9F, 0x98, 0x80}), 2, csTargetExhausted, 1, 1},
        {"truncated", bytes({0x41, 0xE2, 0x82}), 8, csSourceExhausted, 1, 1},
        {"illegal", bytes({0x41, 0x42, 0xC0, 0x80}), 8, csSourceIllegal, 2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char16_t> buffer(c.capacity);
        const char* source = c.input.data();
        char16_t* target = buffer.data();
        EXPECT_EQ(convertUtf8ToUtf16(source, c.input.data() + c.input.size(), target, buffer.data() + c.capacity,
                                     lenient),
                  c.status);
        EXPECT_EQ(static_cast<std::size_t>(source - c.input.data()), c.consumed);
        EXPECT_EQ(static_cast<std::size_t>(target - buffer.data()), c.written);
    }

    // A value above U+10FFFF does not stop the conversion, it only marks the
    // result; a later shortage of room still wins.
    const std::u32string wide = {0x110000, 0x41, 0x42};
    char16_t units[1];
    const char32_t* source = wide.data();
    char16_t* target = units;
    EXPECT_EQ(convertUtf32ToUtf16(source, wide.data() + wide.size(), target, units + 1, strict), csTargetExhausted);
    EXPECT_EQ(source, wide.data() + 2);
    EXPECT_EQ(units[0], u'A');
}

// Every 2- and 3-byte sequence, and 4-byte sequences over all second bytes,
// judged against the plain definition of UTF-8: the right marker bits, the
// shortest form, and a value that is a Unicode scalar value.
TEST(UtfConversion, ShortSequencesAreJudgedByTheDefinition)
{
    auto judge = [](const std::string& sequence, bool legal, char32_t value) {
        char32_t out = 0;
        const char* source = sequence.data();
        char32_t* target = &out;
        const EConvertStatus status =
            convertUtf8ToUtf32(source, sequence.data() + sequence.size(), target, &out + 1, strict);
        if (legal ? (status != csOK || out != value) : status != csSourceIllegal)
        {
            ADD_FAILURE() << "bytes " << std::hex << (sequence[0] & 0xFF) << " " << (sequence[1] & 0xFF) << " "
                          << (sequence.size() > 2 ? sequence[2] & 0xFF : 0) << " "
                          << (sequence.size() > 3 ? sequence[3] & 0xFF : 0) << ": status " << status;
            return false;
        }
        return true;
    };
    auto isTrail = [](int b) { return b >= 0x80 && b <= 0xBF; };
    auto isScalar = [](char32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); };

    for (int b0 = 0xC0; b0 <= 0xDF; ++b0)
        for (int b1 = 0; b1 <= 0xFF; ++b1)
        {
            const char32_t v = static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
            ASSERT_TRUE(judge(bytes({b0, b1}), isTrail(b1) && v >= 0x80, v));
        }
    for (int b0 = 0xE0; b0 <= 0xEF; ++b0)
        for (int b1 = 0; b1 <= 0xFF; ++b1)
            for (int b2 = 0; b2 <= 0xFF; ++b2)
            {
                const char32_t v = static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                ASSERT_TRUE(judge(bytes({b0, b1, b2}), isTrail(b1) && isTrail(b2) && v >= 0x800 && isScalar(v), v));
            }
    const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int b0 = 0xF0; b0 <= 0xF7; ++b0)
        for (int b1 = 0; b1 <= 0xFF; ++b1)
            for (int b2 : edges)
                for (int b3 : edges)
                {
                    const char32_t v = static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                                                             ((b2 & 0x3F) << 6) | (b3 & 0x3F));
                    const bool legal = isTrail(b1) && isTrail(b2) && isTrail(b3) && v >= 0x10000 && isScalar(v);
                    ASSERT_TRUE(judge(bytes({b0, b1, b2, b3}), legal, v));
                }
}

// Every Unicode scalar value through all three forms and back, strictly.
TEST(UtfConversion, EveryCodePointSurvivesTheRoundTrip)
{
    std::u32string all;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            all += cp;

    std::string utf8;
    const char32_t* from32 = all.data();
    ASSERT_EQ(appendUtf32ToUtf8(from32, all.data() + all.size(), utf8, strict), csOK);
    // 128 one-byte, 1,920 two-byte, 61,440 three-byte and 1,048,576 four-byte forms.
    EXPECT_EQ(utf8.size(), 128u + 1920u * 2 + 61440u * 3 + 1048576u * 4);

    std::u16string utf16;
    const char* from8 = utf8.data();
    ASSERT_EQ(appendUtf8ToUtf16(from8, utf8.data() + utf8.size(), utf16, strict), csOK);
    EXPECT_EQ(utf16.size(), 63488u + 1048576u * 2);

    std::u32string back;
    const char16_t* from16 = utf16.data();
    ASSERT_EQ(appendUtf16ToUtf32(from16, utf16.data() + utf16.size(), back, strict), csOK);
    EXPECT_TRUE(back == all);

    // The bounded routines and the other directions agree.
    std::vector<char> utf8Again(utf8.size());
    from16 = utf16.data();
    char* to8 = utf8Again.data();
    ASSERT_EQ(convertUtf16ToUtf8(from16, utf16.data() + utf16.size(), to8, utf8Again.data() + utf8Again.size(), strict),
              csOK);
    EXPECT_TRUE(std::string(utf8Again.data(), utf8Again.size()) == utf8);

    std::vector<char16_t> utf16Again(utf16.size());
    from32 = all.data();
    char16_t* to16 = utf16Again.data();
    ASSERT_EQ(convertUtf32ToUtf16(from32, all.data() + all.size(), to16, utf16Again.data() + utf16Again.size(), strict),
              csOK);
    EXPECT_TRUE(std::u16string(utf16Again.data(), utf16Again.size()) == utf16);

    std::wstring wide;
    from8 = utf8.data();
    ASSERT_EQ(appendUtf8ToUtf32(from8, utf8.data() + utf8.size(), wide, strict), csOK);
    ASSERT_EQ(wide.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(static_cast<char32_t>(wide[i]), all[i]) << i;
}

// UTF-8 keeps the order of code points, so the encodings of ascending code
// points ascend byte-wise: a check of the encoder that does not use it twice.
TEST(UtfConversion, Utf8KeepsTheOrderOfCodePoints)
{
    std::string previous;
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x1000 ? 1 : 97))
    {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string current;
        const char32_t* source = &cp;
        ASSERT_EQ(appendUtf32ToUtf8(source, &cp + 1, current, strict), csOK);
        ASSERT_LT(previous, current) << std::hex << static_cast<uint32_t>(cp);
        previous = current;
    }
}

} // namespace
