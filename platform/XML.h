#pragma once

// TinyXML 2.6 under the names the rest of the program uses. Every parse goes
// through XML::parse, never through TinyXML's own Parse or LoadFile.

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace XML
{

using Document = TiXmlDocument;
using Node = TiXmlNode;
using Element = TiXmlElement;
using Attribute = TiXmlAttribute;
using Declaration = TiXmlDeclaration;
using Comment = TiXmlComment;
using Text = TiXmlText;

// TinyXML parses nested elements by recursion; deeper documents are refused
// before it sees them, so that no input can exhaust the stack.
inline constexpr int maxNestingDepth = 1000;

enum EParseResult
{
    prOK,
    prZeroByte,   // a zero byte anywhere in the text
    prBadUtf8,    // bytes that are not UTF-8 (TinyXML would read past a cut sequence)
    prTooDeep,    // elements nested deeper than maxNestingDepth
    prMalformed,  // TinyXML refused the text
};

// Parses `text` into `document` (emptied first) in UTF-8 mode, so that
// character references such as "&#233;" become UTF-8 even without a
// declaration. `error` tells what was wrong, for a log line. A format whose
// own nesting limit sits a little above maxNestingDepth (values inside the
// deepest groups) may raise `depthLimit` by a few levels, never by more.
EParseResult parse(Document& document, std::string_view text, std::string* error = nullptr,
                   int depthLimit = maxNestingDepth);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Whether TinyXML reads `name` back as one element name: an ASCII letter,
// "_" or a UTF-8 character first, then those, digits, "-", "." or ":".
bool isElementName(std::string_view name);

// The deepest element nesting of `text`, counted the way TinyXML reads it
// (quotes, comments, CDATA, declarations and DOCTYPE do not nest); stops
// counting once it passes `limit`.
int nestingDepth(std::string_view text, int limit = maxNestingDepth);

// The document as text: four blanks per level, LF line ends, an empty
// element as "<name />", every "&" and control character escaped, so that
// parse reads back exactly the names and texts that were set.
std::string print(const Document& document);

} // namespace XML
