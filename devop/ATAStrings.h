#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace DevOp
{

// Word positions of the identity texts in an IDENTIFY DEVICE block.
struct IdentifyField
{
    size_t firstWord;
    size_t wordCount;
};
inline constexpr IdentifyField identifySerial{10, 10};
inline constexpr IdentifyField identifyFirmware{23, 4};
inline constexpr IdentifyField identifyModel{27, 20};
inline constexpr size_t identifySize = 512;

// An IDENTIFY text of `count` words starting at `words` (raw little-endian
// words): each word gives its high byte, then its low byte. It ends at the
// first NUL and is trimmed of blanks, tabs and NULs at both ends.
std::string ataString(const uint8_t* words, size_t count);
// The same over all words, with every NUL read as a blank.
std::string ataStringBlanked(const uint8_t* words, size_t count);

std::string ataString(const uint8_t* identify, IdentifyField field);
std::string ataStringBlanked(const uint8_t* identify, IdentifyField field);

// Whether two IDENTIFY blocks name the same device: equal model, serial and
// firmware revision bytes.
bool sameIdentity(const uint8_t* first, const uint8_t* second);

} // namespace DevOp
