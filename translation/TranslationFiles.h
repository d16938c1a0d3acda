#pragma once

#include "core/Regex.h"
#include "platform/XML.h"

#include <string>

namespace Files
{
class File;
}

namespace Translation
{

// Opens `path` for reading, shared, only when it is a regular file (after
// following a link): a FIFO or a device node would block or misbehave in
// open. Anything else fails with errno EINVAL.
bool openRegularFile(Files::File& file, const std::string& path);

// Parses the whole of an open file into `document`; false when it cannot be
// read or does not parse, with why in `error` when given (the parser's text
// with row and column, or the read's errno text).
bool loadDocument(Files::File& file, XML::Document& document, std::string* error = nullptr);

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
