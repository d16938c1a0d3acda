#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Utils
{

// Two hex digits per byte, high nibble first, nothing between bytes: 0FA0.
std::string bytesToHex(const void* bytes, size_t count, bool upperCase);
// The same digits added to the end of `out`.
void appendHex(std::string& out, const void* bytes, size_t count, bool upperCase);

// Per byte: the separator (when something was written already; '\0' for
// none), "0x" when prefix is set, two hex digits: "0x01 0xFF" or "01:FF".
std::string hexDump(const void* bytes, size_t count, bool upperCase, bool prefix, char separator);

// Bytes in 0x20..0x7F copied, every other byte as "\x" and two hex digits.
std::string escapeNonPrintable(const void* bytes, size_t count, bool upperCase);
std::string escapeNonPrintableLower(const void* bytes, size_t count);

// The value of one hex digit (either case), or -1.
int hexDigitValue(char c);

// The bytes of two hex digits each (either case); false, with bytes empty,
// for an odd count or any other character.
bool hexToBytes(std::string_view hex, std::string& bytes);

// The value of hex digits, most significant first; an empty text gives 0, any
// other character -1. More than 16 digits keep only the last 16.
int64_t parseHex(const std::string& text);

} // namespace Utils
