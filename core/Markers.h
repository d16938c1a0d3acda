#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Utils
{

// Marker kinds, usable together as flags.
enum EMarkerKind : int
{
    mkParentheses = 1, // $(...)
    mkBrackets = 2,    // $[...]
    mkBraces = 4,      // ${...}
};

// Gives the replacement of a marker from its kind and (already expanded)
// inner text, or null when it does not know the marker. The text must stay
// valid until the next call of the same resolver.
using MarkerResolver = std::function<const char*(int kind, const std::string& inner)>;

// Position of the closer of a marker of the given kind whose inner text starts
// at `from`; nested markers of allowed kinds are skipped whole. The text's
// size when there is no closer.
size_t findMarkerEnd(const std::string& text, size_t from, int kind, int flags);

// How deep markers are expanded inside one another; a marker nested deeper
// stays as written, with everything inside it.
constexpr size_t maximumMarkerDepth = 32;

// The text with every marker of a kind in flags replaced by its resolution,
// inner markers first. An unknown marker becomes "<UNDEF:inner>"; a marker
// without closer runs to the end of the text. Time and memory grow linearly
// with the text.
std::string expandMarkers(const std::string& text, MarkerResolver resolver, int flags);

} // namespace Utils
