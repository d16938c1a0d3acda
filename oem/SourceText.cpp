/*
 * Converts attribute texts to numbers, colours, bit patterns and bytes, and back again. The
 * parsers test the whole text, so stray characters yield an empty optional and not a partial
 * result; the number and bit parsers then also fill the caller's message. Floats and doubles
 * travel as raw bit patterns. Their formatters return nothing for infinities and NaNs, which
 * formatBits and parseBits can carry as hex instead. No state is kept here between calls.
 */
#include "oem/SourceText.h"

#include "core/HexText.h"
#include "platform/ClassicLocale.h"
#include "platform/XML.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace OEM::SourceText
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allHex(std::string_view digits)
{
    for (const char c : digits)
        if (Utils::hexDigitValue(c) < 0)
            return false;
    return true;
}

// Callers run allHex first, since a negative hexDigitValue would spread one bits over the value,
// and pass at most 16 digits, as a 17th would shift the first one out.
uint64_t hexNumber(std::string_view digits)
{
    uint64_t value = 0;
    for (const char c : digits)
        value = (value << 4) | static_cast<uint64_t>(Utils::hexDigitValue(c));
    return value;
}

bool hasHexPrefix(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Digits, one sign at the start or after the exponent, point, exponent: no
// blanks, no "inf", "nan" or hex floats, which strtod would also take.
bool isDecimalText(std::string_view text)
{
    if (text.empty())
        return false;
    // This tests the character set, not the order: "1-2" and "1.2.3" pass here, and parseDecimal
    // refuses them because the conversion stops early.
    for (const char c : text)
        if (!isDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    return true;
}

// Tells a real underflow from a written zero. The scan stops at the exponent, so "0e5" counts as
// zero although a 5 follows.
bool hasNonZeroDigit(std::string_view text)
{
    for (const char c : text)
    {
        if (c == 'e' || c == 'E')
            return false;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

template <class Number, class Parse>
std::optional<Number> parseDecimal(std::string_view text, const char* typeName, std::string& message, Parse parse)
{
    // The C parsers need a terminating NUL, which a string_view does not promise.
    const std::string terminated(text);
    if (!isDecimalText(text))
    {
        message = std::string(typeName) + " value " + quoted(text) + " is not a decimal number";
        return std::nullopt;
    }
    char* end = nullptr;
    // The C parsers set errno on a range error but do not clear it on success, so a stale ERANGE
    // has to go first.
    errno = 0;
    const Number value = parse(terminated.c_str(), &end, Platform::classicLocale());
    if (end != terminated.c_str() + terminated.size())
    {
        message = std::string(typeName) + " value " + quoted(text) + " is not a decimal number";
        return std::nullopt;
    }
    // An "inf" text was refused above, so infinity here means overflow, as with "1e999". ERANGE
    // alone is no reason to refuse, because it may also be set for a tiny subnormal result that is
    // still usable. "1e-999" fails because it gives 0 although a nonzero digit was written.
    if (std::isinf(value) || (errno == ERANGE && value == 0 && hasNonZeroDigit(text)))
    {
        message = std::string(typeName) + " value " + quoted(text) + " is out of range";
        return std::nullopt;
    }
    return value;
}

// snprintf under the "C" numeric locale of this thread only.
std::string formatC(const char* format, double value)
{
    // The old locale has to be put back before returning, or later formatting on this thread would
    // keep the "C" rules.
    const locale_t previous = ::uselocale(Platform::classicLocale());
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    ::uselocale(previous);
    return buffer;
}

} // namespace

std::string quoted(std::string_view text)
{
    return std::string("'").append(text).append("'");
}

bool fitsAttribute(std::string_view text)
{
    if (!XML::isValidUtf8(text))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        // EF BB BF is U+FEFF, EF BF BE and EF BF BF are U+FFFE and U+FFFF.
        if (c == 0xEF && i + 2 < text.size())
        {
            // The text is known to be valid UTF-8 by now, so a 0xEF byte is the lead of a
            // three-byte sequence and the two bytes after it belong to the same character.
            const unsigned char b1 = static_cast<unsigned char>(text[i + 1]);
            const unsigned char b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0xBB && b2 == 0xBF) || (b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF)))
                return false;
        }
    }
    return true;
}

std::string toHex(std::string_view bytes)
{
    return Utils::bytesToHex(bytes.data(), bytes.size(), true);
}

std::optional<std::string> fromHex(std::string_view hex)
{
    std::string bytes;
    if (!Utils::hexToBytes(hex, bytes))
        return std::nullopt;
    return bytes;
}

std::optional<int64_t> parseInteger(std::string_view text, int bits, std::string& message)
{
    const std::string typeName = bits == 32 ? "Int32" : "Int64";
    if (hasHexPrefix(text))
    {
        const std::string_view digits = text.substr(2);
        if (digits.empty() || !allHex(digits))
        {
            message = typeName + " value " + quoted(text) + " is not a number";
            return std::nullopt;
        }
        // Leading zeros do not count towards the width, but the last digit stays, so "0x000" is
        // still 0. With 32 bits, "0x00FFFFFFFF" keeps eight digits and gives -1, as the casts
        // below extend the sign from bit 31.
        size_t first = 0;
        while (first + 1 < digits.size() && digits[first] == '0')
            ++first;
        if (digits.size() - first > static_cast<size_t>(bits / 4))
        {
            message = typeName + " value " + quoted(text) + " is out of range";
            return std::nullopt;
        }
        const uint64_t raw = hexNumber(digits.substr(first));
        return bits == 32 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(raw)))
                          : static_cast<int64_t>(raw);
    }
    // A leading "+" is not stripped and fails the digit test. So does "-0x10", since the prefix
    // test above looks at the first two characters.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty())
    {
        message = typeName + " value " + quoted(text) + " is not a number";
        return std::nullopt;
    }
    for (const char c : digits)
        if (!isDigit(c))
        {
            message = typeName + " value " + quoted(text) + " is not a number";
            return std::nullopt;
        }
    // The magnitude may reach 2^63 (INT64_MIN); anything longer is too big.
    const uint64_t limit = bits == 32 ? (negative ? 0x80000000ull : 0x7FFFFFFFull)
                                      : (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
    uint64_t magnitude = 0;
    for (const char c : digits)
    {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Same test as magnitude * 10 + digit > limit, but without overflow. For a positive Int32,
        // 214748364 followed by 7 passes, as (2147483647 - 7) / 10 is 214748364; followed by 8 the
        // quotient drops to 214748363 and the text is out of range.
        if (magnitude > (limit - digit) / 10)
        {
            message = typeName + " value " + quoted(text) + " is out of range";
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic avoids a signed overflow: 2^63 stays 0x8000000000000000,
    // which the cast turns into INT64_MIN.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool looksLikeColour(std::string_view text)
{
    return !text.empty() && text[0] == '#';
}

// Red moves from the high end of the written number to the low byte: "#FF8000" splits into r 0xFF,
// g 0x80 and b 0, which gives 0x000080FF.
std::optional<int32_t> parseColour(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#' || !allHex(text.substr(1)))
        return std::nullopt;
    const uint32_t rgb = static_cast<uint32_t>(hexNumber(text.substr(1)));
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<int32_t>(r | (g << 8) | (b << 16));
}

// The inverse of parseColour as long as the top byte is zero. A nonzero top byte is dropped
// without notice, so the caller has to test for it first.
std::string formatColour(int32_t colour)
{
    const uint32_t c = static_cast<uint32_t>(colour);
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buffer;
}

// Parsing straight to float rounds once; a detour through double could round twice and land on a
// neighbouring bit pattern. The sign of "-0" survives as 0x80000000.
std::optional<uint32_t> parseFloatBits(std::string_view text, std::string& message)
{
    const auto value = parseDecimal<float>(text, "Float", message, ::strtof_l);
    if (!value)
        return std::nullopt;
    uint32_t bits;
    std::memcpy(&bits, &*value, sizeof bits);
    return bits;
}

std::optional<uint64_t> parseDoubleBits(std::string_view text, std::string& message)
{
    const auto value = parseDecimal<double>(text, "Double", message, ::strtod_l);
    if (!value)
        return std::nullopt;
    uint64_t bits;
    std::memcpy(&bits, &*value, sizeof bits);
    return bits;
}

// A text without the prefix becomes an empty view and so shares the failure branch. Unlike in
// parseInteger, leading zeros count, so with 32 bits the nine digits of "0x000000001" are refused.
std::optional<uint64_t> parseBits(std::string_view text, int bits, std::string& message)
{
    const std::string_view digits = hasHexPrefix(text) ? text.substr(2) : std::string_view();
    if (digits.empty() || digits.size() > static_cast<size_t>(bits / 4) || !allHex(digits))
    {
        message = "Bits " + quoted(text) + " is not \"0x\" and up to " + std::to_string(bits / 4) + " hex digits";
        return std::nullopt;
    }
    return hexNumber(digits);
}

std::optional<std::string> formatFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value))
        return std::nullopt;
    return formatC("%.9g", static_cast<double>(value));
}

std::optional<std::string> formatDouble(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value))
        return std::nullopt;
    return formatC("%.17g", value);
}

std::string formatBits(uint64_t bits, int width)
{
    char buffer[24];
    // The width is a minimum filled up with zeros: 15 at width 32 gives "0x0000000F". The longest
    // result is 2 + 16 characters and the NUL, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%0*llX", width / 4, static_cast<unsigned long long>(bits));
    return buffer;
}

} // namespace OEM::SourceText
