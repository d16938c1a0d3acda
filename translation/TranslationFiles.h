#pragma once

#include "core/Regex.h"
#include "platform/XML.h"

#include <cstdint>
#include <string>

namespace Files
{
class File;
}

namespace Translation
{

// Opens the file's path for reading, shared, only when the descriptor is a
// regular file (after following a link) of at most `maxBytes`: the open does
// not wait, so a FIFO or a device node put there, even after a check of the
// path, is refused without blocking. A refusal writes one log line naming
// the path and its kind and fails with errno EINVAL (EFBIG when too large);
// a missing file fails with ENOENT and no line. `problem`, when given,
// receives the refusal's words (path and why).
bool openRegularFile(Files::File& file, uint64_t maxBytes, std::string* problem = nullptr);

// Parses the whole of an open file, at most `maxBytes`, into `document`;
// false when it cannot be read or does not parse, with why in `error` when
// given (the parser's text with row and column, or the read's errno text).
bool loadDocument(Files::File& file, XML::Document& document, uint64_t maxBytes, std::string* error = nullptr);

// A document with the declaration every file of ours starts with (version
// 1.0, UTF-8, standalone) and an empty root element `rootName`.
XML::Element& startDocument(XML::Document& document, const char* rootName);

// The pattern language files are named by, caseless and in UTF-8 mode.
Utils::Regex languageFilePattern();

// The translation id a language file's name promises (de_AT.lng holds
// de/at), or false when `name` is no language file name. The whole name has
// to match: PCRE's "$" would also accept a final line break.
bool expectedLanguageID(const Utils::Regex& pattern, const std::string& name, std::string& id);

// The file name a translation id is written to ("pt/br" gives pt_br.lng).
std::string languageFileName(const std::string& id);

} // namespace Translation
