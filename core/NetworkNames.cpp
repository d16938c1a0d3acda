#include "core/NetworkNames.h"

#include "core/StringUtils.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Utils
{

namespace
{

// The whole text is a decimal number (strtol: a sign and leading white space
// are allowed) within [low, high].
bool isDecimalInRange(const std::string& text, long low, long high)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || end != begin + text.size() || errno == ERANGE)
        return false;
    return value >= low && value <= high;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAlnum(char c)
{
    return isAlpha(c) || (c >= '0' && c <= '9');
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isValidIpV4(const std::string& text)
{
    std::vector<std::string> parts;
    tokenize(text, ".", "", "", false, parts);
    if (parts.size() != 4)
        return false;
    for (const std::string& part : parts)
        if (!isDecimalInRange(part, 0, 255))
            return false;
    return true;
}

bool isValidIpV6(const std::string& text)
{
    std::vector<std::string> groups;
    // keepEmpty: an empty group ("::", or a colon at either end) is refused
    // instead of being folded away.
    tokenize(text, ":", "", "", true, groups);
    if (groups.size() != 8 || text.front() == ':')
        return false;
    for (const std::string& g : groups)
    {
        if (g.empty() || g.size() > 4)
            return false;
        for (char c : g)
            if (!isHexDigit(c))
                return false;
    }
    return true;
}

} // namespace

bool isValidHostName(const std::string& text, bool qualified)
{
    // Scanned by hand: as regular expressions these forms backtrack
    // exponentially on a long name with a bad character and recurse once per
    // character, so a hostile text could stall or crash the check.
    size_t at = 0;
    if (qualified)
    {
        // One or more labels each ended by ".", then letters only.
        size_t labels = 0;
        while (true)
        {
            if (at >= text.size() || !isAlnum(text[at]))
                break;
            size_t end = at + 1;
            while (end < text.size() && (isAlnum(text[end]) || text[end] == '-'))
                ++end;
            if (end >= text.size() || text[end] != '.')
                break;
            at = end + 1;
            ++labels;
        }
        if (labels == 0)
            return false;
        while (at < text.size() && isAlpha(text[at]))
            ++at;
        return at == text.size();
    }

    // A name of letters, digits and "-" starting with a letter or digit, then
    // ".part" pieces starting with a letter.
    if (text.empty() || !isAlnum(text[0]))
        return false;
    at = 1;
    while (at < text.size() && (isAlnum(text[at]) || text[at] == '-'))
        ++at;
    while (at < text.size())
    {
        if (text[at] != '.' || at + 1 >= text.size() || !isAlpha(text[at + 1]))
            return false;
        at += 2;
        while (at < text.size() && (isAlpha(text[at]) || text[at] == '-'))
            ++at;
    }
    return true;
}

bool isValidIpAddress(const std::string& text, bool allowV4, bool allowV6)
{
    if (allowV4 && isValidIpV4(text))
        return true;
    if (!allowV6 || text.empty())
        return false;
    return isValidIpV6(text);
}

bool isValidPort(const std::string& text)
{
    return isDecimalInRange(trimWhitespace(text), 1, 65535);
}

} // namespace Utils
