#include "core/Markers.h"

#include <vector>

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
    if ((kind & flags) == 0)
        return text.size();
    // The kinds of the markers open at each point, the searched one first:
    // a closer ends only the innermost.
    std::vector<int> open{kind};
    size_t at = from;
    while (at < text.size())
    {
        if (closerKind(text[at]) == open.back())
        {
            open.pop_back();
            if (open.empty())
                return at;
            ++at;
            continue;
        }
        if (const int nested = markerAt(text, at, flags))
        {
            open.push_back(nested);
            at += 2;
            continue;
        }
        ++at;
    }
    return text.size();
}

std::string expandMarkers(const std::string& text, MarkerResolver resolver, int flags)
{
    // One pass over the text. Every open marker's inner text is expanded in
    // place at the end of the output; its closer replaces it with the
    // resolution. Markers nested deeper than maximumMarkerDepth are copied as
    // written, so that each character is copied a bounded number of times.
    struct OpenMarker
    {
        int kind;
        size_t innerStart; // in the output
    };
    std::vector<OpenMarker> open;
    std::vector<int> verbatim; // the kinds of the markers kept as written
    std::string out;
    out.reserve(text.size());

    const auto close = [&]() {
        const OpenMarker marker = open.back();
        open.pop_back();
        const std::string inner = out.substr(marker.innerStart);
        out.resize(marker.innerStart);
        if (const char* resolved = resolver(marker.kind, inner))
            out += resolved;
        else
            out.append("<UNDEF:").append(inner).append(">");
    };

    size_t at = 0;
    while (at < text.size())
    {
        const char c = text[at];
        if (!verbatim.empty() && closerKind(c) == verbatim.back())
            verbatim.pop_back();
        else if (verbatim.empty() && !open.empty() && closerKind(c) == open.back().kind)
        {
            close();
            ++at;
            continue;
        }
        else if (const int kind = markerAt(text, at, flags))
        {
            if (verbatim.empty() && open.size() < maximumMarkerDepth)
                open.push_back({kind, out.size()});
            else
            {
                verbatim.push_back(kind);
                out.append(text, at, 2);
            }
            at += 2;
            continue;
        }
        out += c;
        ++at;
    }
    // Markers without closer run to the end of the text.
    while (!open.empty())
        close();
    return out;
}

} // namespace Utils
