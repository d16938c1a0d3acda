/*
 * Pins down the text helpers in Utils: bytes written as hex, dumped or escaped, hex read back as a
 * number or as bytes, and text taken from fixed-size fields. Several tests run a table of inputs
 * and expected results through one helper, so a new case is usually a new row. The tests share no
 * state and can run in any order. One of them feeds the output of bytesToHex into hexToBytes,
 * which ties the two formats together.
 */
#include "core/HexText.h"
#include "core/TextFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
} // namespace

TEST(HexText, WritesBytesAsHex)
{
    // One byte has a zero high digit and the other a zero low digit, so a writer that drops
    // leading zeros would give "FA0" here.
    const Bytes bytes{0x0F, 0xA0};
    EXPECT_EQ(Utils::bytesToHex(bytes.data(), bytes.size(), true), "0FA0");
    EXPECT_EQ(Utils::bytesToHex(bytes.data(), bytes.size(), false), "0fa0");
    // A null pointer is fine as long as the length is 0.
    EXPECT_EQ(Utils::bytesToHex(nullptr, 0, true), "");

    const Bytes dump{0x01, 0xFF, 0xab};
    const struct
    {
        bool upper;
        // The prefix keeps its small x whatever the case of the digits: 0xFF with upper, 0xff
        // without.
        bool prefix;
        // The separator stands between bytes, not after the last one, and '\0' means none: 01 FF
        // AB then runs together as "01FFAB".
        char separator;
        std::string expected;
    } cases[] = {
        {true, true, ' ', "0x01 0xFF 0xAB"},
        {true, false, ':', "01:FF:AB"},
        {false, true, ',', "0x01,0xff,0xab"},
        {true, false, '\0', "01FFAB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::hexDump(dump.data(), dump.size(), c.upper, c.prefix, c.separator), c.expected);
    EXPECT_EQ(Utils::hexDump(dump.data(), 0, true, true, ' '), "");
}

TEST(HexText, EscapesBytesOutsidePrintableAscii)
{
    const Bytes bytes{0x41, 0x0D, 0x0A, 0x80, 0x7F, 0xfe, 0x00};
    // 0x7F passes through as it is, while 0x80 and above and the control bytes below 0x20 used
    // here are escaped. In the literal, "\\x80" is four characters of text but "\x7F" is one raw
    // byte.
    EXPECT_EQ(Utils::escapeNonPrintable(bytes.data(), bytes.size(), true), "A\\x0D\\x0A\\x80\x7F\\xFE\\x00");
    EXPECT_EQ(Utils::escapeNonPrintableLower(bytes.data(), bytes.size()), "A\\x0d\\x0a\\x80\x7F\\xfe\\x00");
    EXPECT_EQ(Utils::escapeNonPrintable(bytes.data(), 0, true), "");
}

TEST(HexText, ParsesHexDigits)
{
    const struct
    {
        std::string text;
        // -1 reports text with a character that is not a hex digit, a leading blank or "0x"
        // included. Empty text is no error and counts as 0.
        int64_t expected;
    } cases[] = {
        {"ff", 255},
        {"FF", 255},
        {"0", 0},
        {"", 0},
        {"1g", -1},
        {" 1", -1},
        {"0x10", -1},
        {"7fffffffffffffff", INT64_MAX},
        {"123456789abcdef0", 0x123456789abcdef0},
        {"ff123456789abcdef0", 0x123456789abcdef0}, // the last 16 digits count
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::parseHex(c.text), c.expected) << "'" << c.text << "'";
}

TEST(HexText, ReadsBytesBackOnlyFromWholePairsOfDigits)
{
    struct Case
    {
        std::string hex;
        bool read;
        // The length is given where the bytes start with NUL, since a std::string built from the
        // bare literal would end there and be empty.
        std::string bytes;
    };
    const Case cases[] = {
        {"", true, ""},
        {"00fF7a", true, std::string("\x00\xff\x7a", 3)},
        {"0FA", false, ""},
        {"0G", false, ""},
        {"0x41", false, ""},
    };
    for (const Case& c : cases)
    {
        // Old content shows that the target is replaced and not appended to, and that a failed
        // read empties it: "0G" leaves "", neither "left over" nor the bytes read so far.
        std::string bytes = "left over";
        EXPECT_EQ(Utils::hexToBytes(c.hex, bytes), c.read) << c.hex;
        EXPECT_EQ(bytes, c.bytes) << c.hex;
    }
    const std::string all = Utils::bytesToHex("\x01\xfe", 2, true);
    std::string back;
    ASSERT_TRUE(Utils::hexToBytes(all, back));
    EXPECT_EQ(back, "\x01\xfe");
}

TEST(TextFields, TurnsLineEndsIntoHtmlBreaks)
{
    EXPECT_EQ(Utils::newlinesToHtml("a\r\nb\n"), "a<BR>b<BR>");
    // A CR is dropped and the LF alone makes the break, so CR LF gives one <BR> and a lone CR
    // gives none.
    EXPECT_EQ(Utils::newlinesToHtml("a\rb"), "ab");
    EXPECT_EQ(Utils::newlinesToHtml(""), "");
    EXPECT_EQ(Utils::newlinesToHtml(L"\u00e4\r\n\n"), L"\u00e4<BR><BR>");
}

TEST(TextFields, ReadsTextOfFixedFields)
{
    // An identification record: an 8-byte vendor field (NUL-padded), then a
    // 4-byte field without terminator, then padding.
    const char record[] = "ACME\0\0\0\0DISKpad";
    const struct
    {
        size_t start;
        // The limit is the offset behind the last byte, not a length: 8 to 12 reads the four bytes
        // of "DISK". A start at or behind the limit gives empty text.
        size_t limit;
        std::string expected;
    } cases[] = {
        {0, 8, "ACME"},
        {8, 12, "DISK"},
        {1, 3, "CM"},
        {8, 8, ""},
        {9, 8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::fixedFieldText(record, c.start, c.limit), c.expected) << c.start << ".." << c.limit;

    const char16_t units[] = {u'N', u'a', u'm', u'e', 0, u'x', u'A', u'B', u'C'};
    EXPECT_EQ(Utils::fixedFieldText(units, 0, sizeof units), u"Name");
    // Offsets count bytes for 16-bit text too, so unit 5, the 'x', starts at byte 10, and 10 to 16
    // covers three units.
    EXPECT_EQ(Utils::fixedFieldText(units, 10, 16), u"xAB");
    EXPECT_EQ(Utils::fixedFieldText(units, 12, 17), u"AB"); // the unit cut by the limit is left out
    EXPECT_EQ(Utils::fixedFieldText(units, 4, 4), u"");
}

TEST(TextFields, ChecksCleanTextFieldsAndByteBlocks)
{
    const struct
    {
        Bytes bytes;
        // Without it the bytes behind the first NUL must be NUL as well. With it 20 20 passes
        // there, but 20 21 does not.
        bool anyPadding;
        bool clean;
    } cases[] = {
        {{0x41, 0x42, 0x00, 0x00}, false, true},
        {{0x41, 0x42, 0x00, 0x20, 0x20}, true, true},
        {{0x41, 0x42, 0x00, 0x20, 0x20}, false, false},
        {{0x41, 0x42, 0x00, 0x20, 0x21}, true, false},
        {{0x41, 0x42, 0x00}, true, true},
        {{0x41, 0x0A}, false, false},
        {{0x41, 0x7F}, false, true},
        {{0x41, 0x80, 0x00}, false, false},
        {{0x20, 0x20}, false, true},
        {{}, false, true},
        {{0x00, 0x41}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::isCleanTextField(c.bytes.data(), c.bytes.size(), c.anyPadding), c.clean)
            << ::testing::PrintToString(c.bytes) << " anyPadding=" << c.anyPadding;

    const Bytes ff{0xFF, 0xFF, 0xFF};
    const Bytes mixed{0x00, 0x00, 0x01};
    EXPECT_TRUE(Utils::allBytesEqual(ff.data(), ff.size(), 0xFF));
    EXPECT_FALSE(Utils::allBytesEqual(mixed.data(), mixed.size(), 0x00));
    EXPECT_TRUE(Utils::allBytesEqual(nullptr, 0, 0x55));
    // The length decides: the first two bytes of 00 00 01 are zero, the third is not.
    EXPECT_TRUE(Utils::isAllZero(mixed.data(), 2));
    EXPECT_FALSE(Utils::isAllZero(mixed.data(), 3));
    EXPECT_TRUE(Utils::isAllZero(nullptr, 0));
}
