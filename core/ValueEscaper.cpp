#include "core/ValueEscaper.h"

namespace Log
{

const std::string& ValueEscaper::escape(const std::string& text)
{
    const char* specials = FQuoting ? " []'\\" : "[]\\";
    if (text.find_first_of(specials) == std::string::npos)
        return text;

    FWork.clear();
    FWork.reserve(text.size() + 8);
    bool sawBlank = false;
    for (char c : text)
    {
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
