#include "translation/VariableSet.h"

#include "platform/ClassicLocale.h"

#include <string_view>

namespace Translation
{

namespace
{

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The blanks that strtod and the Lua lexer both skip ("C" isspace).
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether Lua's lexer takes all of `text` as one numeral: digits and points,
// an optional exponent sign after E, then letters, digits and underscores.
// What it takes, strtod has read whole already, so Lua gets the same number.
bool isOneLuaNumeral(std::string_view text)
{
    if (text.empty() || !(isAsciiDigit(text[0]) || (text[0] == '.' && text.size() > 1 && isAsciiDigit(text[1]))))
        return false;
    size_t at = 0;
    while (at < text.size() && (isAsciiDigit(text[at]) || text[at] == '.'))
        ++at;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
    }
    while (at < text.size() && (isAsciiAlnum(text[at]) || text[at] == '_'))
        ++at;
    return at == text.size();
}

// A value is written bare only when Lua reads it back as the number strtod
// sees: a numeral, perhaps after blanks and one minus. strtod takes more
// ("+5", "-inf", "nan(1)", "0x1p-3"), which would be Lua errors; plain inf and
// nan stay bare as before and read as unset names.
bool writesBare(const std::string& value)
{
    if (!Platform::parsesWholeAsDouble(value.data(), value.size()))
        return false;
    std::string_view rest(value);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest == "inf" || rest == "nan")
        return true;
    if (!rest.empty() && rest.front() == '-')
        rest.remove_prefix(1);
    return isOneLuaNumeral(rest);
}

// Quotes and backslashes get a backslash; CR and LF become \r and \n, since a
// raw line break ends a quoted Lua string with an error.
std::string escaped(const std::string& value)
{
    std::string text;
    text.reserve(value.size());
    for (const char c : value)
    {
        if (c == '"' || c == '\\')
            text += '\\';
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

} // namespace

void VariableSet::exportLua(std::ostream& out) const
{
    out << "Vars = { }\n";
    for (const auto& [name, value] : FVars)
    {
        const bool bare = writesBare(value);
        std::string text = value;
        if (!bare)
        {
            text = '"';
            text += escaped(value);
            text += '"';
        }
        out << "local " << name << " = " << text << ";\n";
        out << "Vars." << name << " = " << text << ";\n";
    }
}

} // namespace Translation
