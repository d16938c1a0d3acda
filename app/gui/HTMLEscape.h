#pragma once

#include <string>

namespace Translation
{
class VariableSet;
}

// Device, file-system and user texts go into the report as text, never as
// markup: labels, models and file names are chosen by whoever made the disk.

// `&` `<` `>` `"` `'` as entities; a byte that does not start a complete,
// legal UTF-8 sequence becomes U+FFFD, so raw label bytes cannot break the
// document's encoding.
std::string escapeHTML(const std::string& text);

// Fills `target` with escaped copies of `request`'s own variables, then of
// the global ones the request does not hide; `target` takes the first value
// stored under a name, so it should start empty.
void addEscapedVariables(const Translation::VariableSet& request, const Translation::VariableSet& globals,
                         Translation::VariableSet& target);
