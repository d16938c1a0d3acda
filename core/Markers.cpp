#include "core/Markers.h"

namespace Utils
{

namespace
{

int openerKind(char c)
{
    switch (c)
    {
    case '(': return mkParentheses;
    case '[': return mkBrackets;
    case '{': return mkBraces;
    default: return 0;
    }
}

int closerKind(char c)
{
    switch (c)
    {
    case ')': return mkParentheses;
    case ']': return mkBrackets;
    case '}': return mkBraces;
    default: return 0;
    }
}

// The kind of an allowed marker starting at `at`, else 0.
int markerAt(const std::string& text, size_t at, int flags)
{
    if (text[at] != '$' || at + 1 >= text.size())
        return 0;
    return openerKind(text[at + 1]) & flags;
}

} // namespace

size_t findMarkerEnd(const std::string& text, size_t from, int kind, int flags)
{
    size_t at = from;
    while (at < text.size())
    {
        if (closerKind(text[at]) == kind && (kind & flags) != 0)
            return at;
        if (const int nested = markerAt(text, at, flags))
        {
            const size_t nestedEnd = findMarkerEnd(text, at + 2, nested, flags);
            if (nestedEnd >= text.size())
                return text.size();
            at = nestedEnd + 1;
            continue;
        }
        ++at;
    }
    return text.size();
}

std::string expandMarkers(const std::string& text, MarkerResolver resolver, int flags)
{
    std::string out;
    size_t at = 0;
    while (at < text.size())
    {
        const int kind = markerAt(text, at, flags);
        if (kind == 0)
        {
            out += text[at++];
            continue;
        }
        const size_t innerStart = at + 2;
        const size_t end = findMarkerEnd(text, innerStart, kind, flags);
        const std::string inner = expandMarkers(text.substr(innerStart, end - innerStart), resolver, flags);
        if (const char* resolved = resolver(kind, inner))
            out += resolved;
        else
            out += "<UNDEF:" + inner + ">";
        at = end < text.size() ? end + 1 : text.size();
    }
    return out;
}

} // namespace Utils
