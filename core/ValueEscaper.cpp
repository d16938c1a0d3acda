#include "core/ValueEscaper.h"

#include <algorithm>

namespace Log
{

namespace
{

// Control bytes come from names and texts read out of files; written raw, a
// line end in one would split the line and let the rest pose as a line of its
// own.
bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

void appendHexEscape(std::string& out, char c)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

} // namespace

const std::string& ValueEscaper::escape(const std::string& text)
{
    const char* specials = FQuoting ? " []'\\" : "[]\\";
    if (text.find_first_of(specials) == std::string::npos && std::none_of(text.begin(), text.end(), isControlByte))
        return text;

    FWork.clear();
    FWork.reserve(text.size() + 8);
    bool sawBlank = false;
    for (char c : text)
    {
        if (isControlByte(c))
        {
            appendHexEscape(FWork, c);
            continue;
        }
        if (c == '[' || c == ']' || c == '\\' || (c == '\'' && FQuoting))
            FWork += '\\';
        else if (c == ' ')
            sawBlank = true;
        FWork += c;
    }
    if (FQuoting && sawBlank)
        FWork = '\'' + FWork + '\'';
    return FWork;
}

} // namespace Log
