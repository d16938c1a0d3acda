#include "core/HexText.h"

#include <array>

namespace Utils
{

namespace
{

const char* digitsFor(bool upperCase)
{
    return upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
}

void appendHexByte(std::string& out, uint8_t byte, const char* digits)
{
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

constexpr int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

int hexDigitValue(char c)
{
    return digitValue(c);
}

bool hexToBytes(std::string_view hex, std::string& bytes)
{
    bytes.clear();
    if (hex.size() % 2 != 0)
        return false;
    // Sized once and written in place by table: the data of large settings
    // values is decoded here.
    static constexpr auto digitValues = [] {
        std::array<int8_t, 256> values{};
        for (int c = 0; c < 256; ++c)
            values[static_cast<size_t>(c)] = static_cast<int8_t>(digitValue(static_cast<char>(c)));
        return values;
    }();
    bytes.resize(hex.size() / 2);
    char* target = bytes.data();
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        const int high = digitValues[static_cast<unsigned char>(hex[i])];
        const int low = digitValues[static_cast<unsigned char>(hex[i + 1])];
        if ((high | low) < 0)
        {
            bytes.clear();
            return false;
        }
        *target++ = static_cast<char>(high << 4 | low);
    }
    return true;
}

std::string bytesToHex(const void* bytes, size_t count, bool upperCase)
{
    std::string out;
    appendHex(out, bytes, count, upperCase);
    return out;
}

void appendHex(std::string& out, const void* bytes, size_t count, bool upperCase)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    const char* digits = digitsFor(upperCase);
    const size_t start = out.size();
    out.resize(start + count * 2);
    char* target = out.data() + start;
    for (size_t i = 0; i < count; ++i)
    {
        *target++ = digits[data[i] >> 4];
        *target++ = digits[data[i] & 0x0F];
    }
}

std::string hexDump(const void* bytes, size_t count, bool upperCase, bool prefix, char separator)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    const char* digits = digitsFor(upperCase);
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        if (!out.empty() && separator != '\0')
            out += separator;
        if (prefix)
            out += "0x";
        appendHexByte(out, data[i], digits);
    }
    return out;
}

std::string escapeNonPrintable(const void* bytes, size_t count, bool upperCase)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    const char* digits = digitsFor(upperCase);
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t byte = data[i];
        if (byte >= 0x20 && byte <= 0x7F)
            out += static_cast<char>(byte);
        else
        {
            out += "\\x";
            appendHexByte(out, byte, digits);
        }
    }
    return out;
}

std::string escapeNonPrintableLower(const void* bytes, size_t count)
{
    return escapeNonPrintable(bytes, count, false);
}

int64_t parseHex(const std::string& text)
{
    uint64_t value = 0; // unsigned: digits beyond 16 shift out without overflow
    for (char c : text)
    {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return -1;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
}

} // namespace Utils
