/*
 * Makes strings fit to stand as text in a UTF-8 HTML document. escapeHTML walks the input one
 * sequence at a time: legalSequenceLength says how many bytes belong together, and single bytes
 * may be replaced by an entity. addEscapedVariables applies this to the values of two variable
 * sets, leaving the names as they are.
 */
#include "app/gui/HTMLEscape.h"

#include "translation/VariableSet.h"

#include <cstdint>

namespace
{

constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

// The length of the legal UTF-8 sequence at `index` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), 0 when there is none.
size_t legalSequenceLength(const std::string& text, size_t index)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparisons below.
    const auto byte = [&text](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(index);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // Limits for the second byte, narrowed for four leads: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    // Must come before the reads below, which would otherwise run past a sequence cut off at the
    // end.
    if (index + length > text.size())
        return 0;
    if (byte(index + 1) < low || byte(index + 1) > high)
        return 0;
    for (size_t next = index + 2; next < index + length; ++next)
        if (byte(next) < 0x80 || byte(next) > 0xBF)
            return 0;
    return length;
}

const char* entityFor(char c)
{
    switch (c)
    {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

void addEscaped(const std::map<std::string, std::string>& variables, Translation::VariableSet& target)
{
    for (const auto& [name, value] : variables)
        target.set(name, escapeHTML(value));
}

} // namespace

std::string escapeHTML(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t index = 0; index < text.size();)
    {
        const size_t length = legalSequenceLength(text, index);
        if (length == 0)
        {
            // Skips one byte and tries again at the next, so E2 82 41 becomes two replacement
            // characters and an "A".
            escaped += replacementCharacter;
            ++index;
            continue;
        }
        if (const char* entity = length == 1 ? entityFor(text[index]) : nullptr)
            escaped += entity;
        else
            escaped.append(text, index, length);
        index += length;
    }
    return escaped;
}

void addEscapedVariables(const Translation::VariableSet& request, const Translation::VariableSet& globals,
                         Translation::VariableSet& target)
{
    addEscaped(request.variables(), target);
    addEscaped(globals.variables(), target);
}
