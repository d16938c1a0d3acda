#include "devop/ATAStrings.h"

#include "core/StringUtils.h"

#include <cstring>

namespace DevOp
{

namespace
{
std::string swappedBytes(const uint8_t* words, size_t count, bool blankNul)
{
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count * 2; ++i)
    {
        const uint8_t byte = words[i ^ 1]; // the high byte of each word comes first
        if (byte == 0)
        {
            if (!blankNul)
                break;
            text += ' ';
            continue;
        }
        text += static_cast<char>(byte);
    }
    return Utils::trimWhitespace(text);
}
} // namespace

std::string ataString(const uint8_t* words, size_t count)
{
    return swappedBytes(words, count, false);
}

std::string ataStringBlanked(const uint8_t* words, size_t count)
{
    return swappedBytes(words, count, true);
}

std::string ataString(const uint8_t* identify, IdentifyField field)
{
    return ataString(identify + field.firstWord * 2, field.wordCount);
}

std::string ataStringBlanked(const uint8_t* identify, IdentifyField field)
{
    return ataStringBlanked(identify + field.firstWord * 2, field.wordCount);
}

bool sameIdentity(const uint8_t* first, const uint8_t* second)
{
    for (const IdentifyField& field : {identifyModel, identifySerial, identifyFirmware})
    {
        const size_t offset = field.firstWord * 2;
        if (std::memcmp(first + offset, second + offset, field.wordCount * 2) != 0)
            return false;
    }
    return true;
}

} // namespace DevOp
