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

// The same for a text already held in a string, which TinyXML then reads
// where it lies instead of from a terminated copy: for large documents.
EParseResult parseString(Document& document, const std::string& text, std::string* error = nullptr,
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

// Where TinyXML would quietly read an "&" as something else than XML means:
// the offset of the first "&" in markup or text that does not begin one of
// the five predefined entity references or a character reference ("&#N;",
// "&#xH;") to a code point from 1 to U+10FFFF outside the surrogates
// (TinyXML reads "&undefined;" as "undefined;" and "&#0;" as a zero byte).
// Comments, CDATA sections, processing instructions and "<!" declarations
// are not looked at. npos when there is none.
size_t findUnreadableReference(std::string_view text);

// `text` with every processing instruction blanked out except an XML
// declaration at its very start. TinyXML ends an instruction at its first
// ">" and takes "<?xml-stylesheet ...?>" for a declaration, so a valid
// instruction inside an element can come back as stray text or nodes; blanks
// are skipped like any space between elements. Line breaks are kept, so
// error rows stay where they were; an instruction without its "?>" is left
// for the parse to refuse.
std::string blankProcessingInstructions(std::string_view text);
// The same done to `text` where it lies.
void blankProcessingInstructionsInPlace(std::string& text);

// `text` added to `out` as print writes attribute values and texts: every
// "&", "<", ">", quote and apostrophe as its entity, control characters as
// "&#xHH;".
void appendEscaped(std::string& out, std::string_view text);

// The document as text: four blanks per level, LF line ends, an empty
// element as "<name />", every "&" and control character escaped, so that
// parse reads back exactly the names and texts that were set.
std::string print(const Document& document);

} // namespace XML
