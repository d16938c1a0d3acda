#pragma once

// The texts of the OEM source's attributes: numbers, colours, bit patterns,
// hex bytes, and which texts an XML attribute can carry. Numbers are read and
// written in the "C" locale whatever the process has set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OEM::SourceText
{

// Whether an attribute carries the text unchanged and xmllint accepts it:
// UTF-8 without control bytes (tab, LF and CR included, which attribute
// normalisation would turn into blanks) and without the non-characters
// U+FFFE, U+FFFF and the byte-order mark U+FEFF.
bool fitsAttribute(std::string_view text);

// The text between single quotes, as the messages name what they found.
std::string quoted(std::string_view text);

std::string toHex(std::string_view bytes);
// An even number of hex digits, either case; empty for an empty text.
std::optional<std::string> fromHex(std::string_view hex);

// Decimal (with an optional "-") or "0x" and hex digits, read as the two's
// complement of `bits` (32 or 64). The message says what was wrong.
std::optional<int64_t> parseInteger(std::string_view text, int bits, std::string& message);
// "#RRGGBB" as the colour value 0x00BBGGRR.
std::optional<int32_t> parseColour(std::string_view text);
bool looksLikeColour(std::string_view text);
std::string formatColour(int32_t colour);

// Decimal only: digits, sign, point and exponent. Overflow and an underflow
// to zero are out of range.
std::optional<uint32_t> parseFloatBits(std::string_view text, std::string& message);
std::optional<uint64_t> parseDoubleBits(std::string_view text, std::string& message);
// "0x" and up to 8 (float) or 16 (double) hex digits.
std::optional<uint64_t> parseBits(std::string_view text, int bits, std::string& message);

// Shortest forms that read back to the same bits (%.9g, %.17g); non-finite
// patterns have none and return nothing.
std::optional<std::string> formatFloat(uint32_t bits);
std::optional<std::string> formatDouble(uint64_t bits);
std::string formatBits(uint64_t bits, int width);

} // namespace OEM::SourceText
