#include "platform/XML.h"

#include <algorithm>
#include <cstdint>

namespace XML
{

namespace
{

// Position just past `terminator` at or after `from`; the end when missing.
size_t skipPast(std::string_view text, size_t from, std::string_view terminator)
{
    const size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

bool startsWith(std::string_view text, size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

// Position just past the ">" that ends a tag begun at `from`, stepping over
// quoted attribute values; sets `selfClosing` for "/>".
size_t skipTag(std::string_view text, size_t from, bool& selfClosing)
{
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
        {
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    selfClosing = false;
    return text.size();
}

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class ESpan
{
    spText,        // between markup
    spTag,         // an element's start or end tag, attributes included
    spComment,
    spCData,
    spInstruction, // "<?" to "?>"
    spDeclaration, // "<!DOCTYPE ...>" and the like
};

// Calls visit(kind, begin, end) for each stretch of `text`, in order; the
// stretches cover the whole text.
template <class Visit>
void forEachSpan(std::string_view text, Visit visit)
{
    size_t i = 0;
    while (i < text.size())
    {
        const size_t open = text.find('<', i);
        if (open == std::string_view::npos)
        {
            visit(ESpan::spText, i, text.size());
            return;
        }
        if (open > i)
            visit(ESpan::spText, i, open);
        ESpan kind = ESpan::spTag;
        size_t end = 0;
        if (startsWith(text, open, "<!--"))
            kind = ESpan::spComment, end = skipPast(text, open + 4, "-->");
        else if (startsWith(text, open, "<![CDATA["))
            kind = ESpan::spCData, end = skipPast(text, open + 9, "]]>");
        else if (startsWith(text, open, "<?"))
            kind = ESpan::spInstruction, end = skipPast(text, open + 2, "?>");
        else if (startsWith(text, open, "<!"))
            kind = ESpan::spDeclaration, end = skipPast(text, open + 2, ">");
        else
        {
            bool selfClosing = false;
            end = skipTag(text, open + 1, selfClosing);
        }
        visit(kind, open, end);
        i = end;
    }
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigitValue(char c)
{
    if (isDecimalDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether `text` at `at` (an "&") begins a reference TinyXML reads as XML means it.
bool isReadableReference(std::string_view text, size_t at)
{
    for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (startsWith(text, at, entity))
            return true;
    if (!startsWith(text, at, "&#"))
        return false;
    const bool hex = startsWith(text, at, "&#x");
    size_t i = at + (hex ? 3 : 2);
    const size_t digitsStart = i;
    uint32_t code = 0;
    for (; i < text.size() && text[i] != ';'; ++i)
    {
        const int digit = hex ? hexDigitValue(text[i]) : (isDecimalDigit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0)
            return false;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        if (code > 0x10FFFF)
            return false;
    }
    return i < text.size() && i > digitsStart && code != 0 && !(code >= 0xD800 && code <= 0xDFFF);
}

} // namespace

size_t findUnreadableReference(std::string_view text)
{
    size_t found = std::string_view::npos;
    forEachSpan(text, [&](ESpan kind, size_t begin, size_t end) {
        if (found != std::string_view::npos || (kind != ESpan::spText && kind != ESpan::spTag))
            return;
        // Searched within the stretch, so a long text is read once.
        const std::string_view stretch = text.substr(begin, end - begin);
        for (size_t at = stretch.find('&'); at != std::string_view::npos; at = stretch.find('&', at + 1))
            if (!isReadableReference(text, begin + at))
            {
                found = begin + at;
                return;
            }
    });
    return found;
}

std::string blankProcessingInstructions(std::string_view text)
{
    std::string blanked(text);
    blankProcessingInstructionsInPlace(blanked);
    return blanked;
}

void blankProcessingInstructionsInPlace(std::string& text)
{
    const std::string_view original = text;
    const size_t start = startsWith(original, 0, "\xEF\xBB\xBF") ? 3 : 0;
    // Only the stretch just visited is blanked, and the walk goes on after
    // it: what it still reads is unchanged.
    forEachSpan(original, [&](ESpan kind, size_t begin, size_t end) {
        if (kind != ESpan::spInstruction || !startsWith(original, end - 2, "?>"))
            return;
        if (begin == start && startsWith(original, begin, "<?xml") && begin + 5 < end &&
            (original[begin + 5] == ' ' || original[begin + 5] == '\t' || original[begin + 5] == '\r' ||
             original[begin + 5] == '\n' || original[begin + 5] == '?'))
            return;
        for (size_t i = begin; i < end; ++i)
            if (text[i] != '\n' && text[i] != '\r')
                text[i] = ' ';
    });
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t lowest = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F, lowest = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F, lowest = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07, lowest = 0x10000;
        else
            return false;
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool isElementName(std::string_view name)
{
    if (name.empty() || !isValidUtf8(name))
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool startChar = isAsciiLetter(c) || c == '_' || c >= 0x80;
        const bool laterChar = startChar || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
        if (!(i == 0 ? startChar : laterChar))
            return false;
    }
    return true;
}

int nestingDepth(std::string_view text, int limit)
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < text.size())
    {
        const size_t open = text.find('<', i);
        if (open == std::string_view::npos)
            break;
        if (startsWith(text, open, "<!--"))
            i = skipPast(text, open + 4, "-->");
        else if (startsWith(text, open, "<![CDATA["))
            i = skipPast(text, open + 9, "]]>");
        else if (startsWith(text, open, "<?"))
            i = skipPast(text, open + 2, ">");
        else if (startsWith(text, open, "<!"))
            i = skipPast(text, open + 2, ">");
        else if (startsWith(text, open, "</"))
        {
            depth = std::max(0, depth - 1);
            i = skipPast(text, open + 2, ">");
        }
        else
        {
            bool selfClosing = false;
            i = skipTag(text, open + 1, selfClosing);
            if (!selfClosing)
            {
                deepest = std::max(deepest, ++depth);
                if (deepest > limit)
                    return deepest;
            }
            else
                deepest = std::max(deepest, depth + 1);
        }
    }
    return deepest;
}

namespace
{

// Whether TinyXML may be given `text`: no zero byte, strict UTF-8, nesting
// within `depthLimit`.
EParseResult checkParsable(std::string_view text, std::string* error, int depthLimit)
{
    if (text.find('\0') != std::string_view::npos)
    {
        if (error)
            *error = "a zero byte at offset " + std::to_string(text.find('\0'));
        return prZeroByte;
    }
    if (!isValidUtf8(text))
    {
        if (error)
            *error = "bytes that are not UTF-8";
        return prBadUtf8;
    }
    // TinyXML's recursion stays safe a few levels beyond the usual limit.
    depthLimit = std::min(depthLimit, maxNestingDepth + 8);
    if (nestingDepth(text, depthLimit) > depthLimit)
    {
        if (error)
            *error = "elements nested deeper than " + std::to_string(depthLimit) + " levels";
        return prTooDeep;
    }
    return prOK;
}

// `terminated` ends in a zero byte and holds no other.
EParseResult parseChecked(Document& document, const char* terminated, std::string* error)
{
    document.Parse(terminated, nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
    {
        if (error)
            *error = std::string(document.ErrorDesc() ? document.ErrorDesc() : "not well-formed") + " at row " +
                     std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol());
        return prMalformed;
    }
    return prOK;
}

} // namespace

EParseResult parse(Document& document, std::string_view text, std::string* error, int depthLimit)
{
    document.Clear();
    document.ClearError();
    const EParseResult checked = checkParsable(text, error, depthLimit);
    if (checked != prOK)
        return checked;
    const std::string terminated(text);
    return parseChecked(document, terminated.c_str(), error);
}

EParseResult parseString(Document& document, const std::string& text, std::string* error, int depthLimit)
{
    document.Clear();
    document.ClearError();
    const EParseResult checked = checkParsable(text, error, depthLimit);
    if (checked != prOK)
        return checked;
    return parseChecked(document, text.c_str(), error);
}

// TinyXML's own printer passes "&#x" through unescaped, so a text holding
// "&#x41;" would read back as "A": every "&" is escaped here.
void appendEscaped(std::string& out, std::string_view text)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (byte < 0x20)
            {
                out += "&#x";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0x0F];
                out += ';';
            }
            else
                out += c;
        }
    }
}

namespace
{

class IndentingPrinter : public TiXmlVisitor
{
public:
    bool VisitEnter(const Document&) override { return true; }
    bool VisitExit(const Document&) override { return true; }

    bool VisitEnter(const Element& element, const Attribute* attribute) override
    {
        indent();
        FOut += '<';
        FOut += element.ValueStr();
        for (; attribute; attribute = attribute->Next())
        {
            FOut += ' ';
            FOut += attribute->NameTStr();
            FOut += "=\"";
            appendEscaped(FOut, attribute->ValueStr());
            FOut += '"';
        }
        const Node* first = element.FirstChild();
        if (!first)
        {
            FOut += " />\n";
        }
        else if (first->ToText() && first == element.LastChild() && !first->ToText()->CDATA())
        {
            // A lone text stays on the element's line.
            FOut += '>';
            appendEscaped(FOut, first->ValueStr());
            FOut += "</" + element.ValueStr() + ">\n";
            FSkipText = true;
        }
        else
        {
            FOut += ">\n";
        }
        ++FDepth;
        return true;
    }

    bool VisitExit(const Element& element) override
    {
        --FDepth;
        const Node* first = element.FirstChild();
        if (first && !(first->ToText() && first == element.LastChild() && !first->ToText()->CDATA()))
        {
            indent();
            FOut += "</" + element.ValueStr() + ">\n";
        }
        return true;
    }

    bool Visit(const Declaration& declaration) override
    {
        indent();
        FOut += "<?xml";
        const std::pair<const char*, const char*> parts[] = {
            {"version", declaration.Version()}, {"encoding", declaration.Encoding()},
            {"standalone", declaration.Standalone()}};
        for (const auto& [name, value] : parts)
        {
            if (!value || !*value)
                continue;
            FOut += std::string(" ") + name + "=\"";
            appendEscaped(FOut, value);
            FOut += '"';
        }
        FOut += " ?>\n";
        return true;
    }

    bool Visit(const Text& text) override
    {
        if (FSkipText)
        {
            FSkipText = false;
            return true;
        }
        indent();
        if (text.CDATA())
            FOut += "<![CDATA[" + text.ValueStr() + "]]>";
        else
            appendEscaped(FOut, text.ValueStr());
        FOut += '\n';
        return true;
    }

    bool Visit(const Comment& comment) override
    {
        indent();
        FOut += "<!--" + comment.ValueStr() + "-->\n";
        return true;
    }

    bool Visit(const TiXmlUnknown& unknown) override
    {
        indent();
        FOut += "<" + unknown.ValueStr() + ">\n";
        return true;
    }

    std::string FOut;

private:
    void indent() { FOut.append(static_cast<size_t>(FDepth) * 4, ' '); }

    int FDepth = 0;
    bool FSkipText = false;
};

} // namespace

std::string print(const Document& document)
{
    IndentingPrinter printer;
    document.Accept(&printer);
    return std::move(printer.FOut);
}

} // namespace XML
