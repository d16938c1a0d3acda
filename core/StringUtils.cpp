#include "core/StringUtils.h"

#include <cctype>

namespace Utils
{

namespace
{

template <class Text>
Text trimText(const Text& text, const Text& set)
{
    if (set.empty())
        return text;
    const size_t first = text.find_first_not_of(set);
    if (first == Text::npos)
        return Text();
    const size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

template <class Text>
void splitText(const Text& text, const Text& separators, const Text& trimSet, std::vector<Text>& out)
{
    if (trimText(text, trimSet).empty())
        return;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find_first_of(separators, start);
        if (end == Text::npos)
        {
            out.push_back(trimText(text.substr(start), trimSet));
            return;
        }
        out.push_back(trimText(text.substr(start, end - start), trimSet));
        start = end + 1;
    }
}

template <class Text>
bool tokenizeText(const Text& text, const Text& separators, const Text& quotes, const Text& escapes,
                  bool keepEmpty, std::vector<Text>& out)
{
    using Char = typename Text::value_type;
    auto isIn = [](const Text& set, Char c) { return set.find(c) != Text::npos; };

    // afterQuote: a quoted item has just been closed; a separator right behind
    // it only ends that item instead of adding an empty one.
    enum EState { stBetween, stUnquoted, stQuoted, stAfterQuote };
    EState state = stBetween;
    Text item;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const Char c = text[i];
        const bool separator = state != stQuoted && isIn(separators, c);
        const bool quote = !separator && state != stUnquoted && isIn(quotes, c);
        if (!separator && !quote && isIn(escapes, c))
        {
            if (i + 1 == text.size())
                return false; // nothing left to escape; the item under way is dropped
            if (state == stBetween || state == stAfterQuote)
            {
                item.clear();
                state = stUnquoted;
            }
            item += text[++i];
            continue;
        }
        switch (state)
        {
        case stBetween:
        case stAfterQuote:
            if (separator)
            {
                if (keepEmpty && i != 0 && state == stBetween)
                    out.push_back(Text());
                state = stBetween;
            }
            else if (quote)
            {
                item.clear();
                state = stQuoted;
            }
            else
            {
                item.assign(1, c);
                state = stUnquoted;
            }
            break;
        case stUnquoted:
            if (separator)
            {
                out.push_back(item);
                state = stBetween;
            }
            else
                item += c;
            break;
        case stQuoted:
            if (quote)
            {
                out.push_back(item);
                state = stAfterQuote;
            }
            else
                item += c;
            break;
        }
    }
    switch (state)
    {
    case stUnquoted: out.push_back(item); return true;
    case stQuoted: out.push_back(item); return false;
    case stBetween:
        if (keepEmpty && !text.empty())
            out.push_back(Text());
        return true;
    case stAfterQuote: return true;
    }
    return true;
}

template <class Map>
std::string mapBytes(const std::string& text, Map map)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return out;
}

bool isPrintableByte(unsigned char c)
{
    return c >= 0x20 && c <= 0x7F;
}

} // namespace

std::string trim(const std::string& text, const std::string& set)
{
    return trimText(text, set);
}

std::wstring trim(const std::wstring& text, const std::wstring& set)
{
    return trimText(text, set);
}

std::string trimWhitespace(const std::string& text)
{
    return trim(text, std::string(" \t\0", 3));
}

std::string driveText(const std::string& text)
{
    return trimWhitespace(text.substr(0, text.find('\0')));
}

void split(const std::string& text, const std::string& separators, const std::string& trimSet,
           std::vector<std::string>& out)
{
    splitText(text, separators, trimSet, out);
}

void split(const std::wstring& text, const std::wstring& separators, const std::wstring& trimSet,
           std::vector<std::wstring>& out)
{
    splitText(text, separators, trimSet, out);
}

bool tokenize(const std::string& text, const std::string& separators, const std::string& quotes,
              const std::string& escapes, bool keepEmpty, std::vector<std::string>& out)
{
    return tokenizeText(text, separators, quotes, escapes, keepEmpty, out);
}

bool tokenize(const std::wstring& text, const std::wstring& separators, const std::wstring& quotes,
              const std::wstring& escapes, bool keepEmpty, std::vector<std::wstring>& out)
{
    return tokenizeText(text, separators, quotes, escapes, keepEmpty, out);
}

std::string toLowerAsciiLetters(const std::string& text)
{
    return mapBytes(text, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

std::string toUpperAscii(const std::string& text)
{
    return mapBytes(text, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

std::string toLowerAscii(const std::string& text)
{
    return mapBytes(text, [](unsigned char c) { return std::tolower(c); });
}

std::string toUpperAsciiLocale(const std::string& text)
{
    return mapBytes(text, [](unsigned char c) { return std::toupper(c); });
}

bool isPrintableAscii(const std::string& text)
{
    for (char c : text)
        if (!isPrintableByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool isLowerAscii(const std::string& text)
{
    return isPrintableAscii(text) && text == toLowerAsciiLetters(text);
}

bool isUpperAscii(const std::string& text)
{
    return isPrintableAscii(text) && text == toUpperAscii(text);
}

} // namespace Utils
