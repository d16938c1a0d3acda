#include "core/HexText.h"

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

} // namespace

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool hexToBytes(std::string_view hex, std::string& bytes)
{
    bytes.clear();
    if (hex.size() % 2 != 0)
        return false;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
        {
            bytes.clear();
            return false;
        }
        bytes += static_cast<char>(high << 4 | low);
    }
    return true;
}

std::string bytesToHex(const void* bytes, size_t count, bool upperCase)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    const char* digits = digitsFor(upperCase);
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        appendHexByte(out, data[i], digits);
    return out;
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
