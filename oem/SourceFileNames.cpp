/*
 * Builds a file name for a Binary value from its path and its leading bytes. The path supplies the
 * stem, the content supplies the extension, and a set of the lower-cased names already given out
 * decides whether a number has to be added. Names are unique only among those of one FileNamer, so
 * a dump needs the same one throughout.
 */
#include "oem/SourceFileNames.h"

#include <cstring>
#include <string_view>

namespace OEM
{

namespace
{

bool isSafeByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string text)
{
    for (char& c : text)
        c = foldAscii(c);
    return text;
}

bool startsWith(const uint8_t* data, uint64_t size, std::string_view prefix)
{
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// An HTML document begins, after blanks, with a doctype or an html tag.
bool looksLikeHtml(const uint8_t* data, uint64_t size)
{
    uint64_t i = 0;
    if (startsWith(data, size, "\xEF\xBB\xBF"))
        i = 3;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    std::string head;
    // 14 is the length of "<!doctype html", the longer of the two texts compared below, so no more
    // is folded than can matter.
    for (; i < size && head.size() < 14; ++i)
        head += foldAscii(static_cast<char>(data[i]));
    return head.rfind("<!doctype html", 0) == 0 || head.rfind("<html", 0) == 0;
}

} // namespace

std::string FileNamer::extensionFor(const uint8_t* data, uint64_t size)
{
    if (startsWith(data, size, "\x89PNG\r\n\x1A\n"))
        return ".png";
    if (startsWith(data, size, "\xFF\xD8\xFF"))
        return ".jpg";
    if (startsWith(data, size, "BM"))
        return ".bmp";
    if (looksLikeHtml(data, size))
        return ".html";
    return ".bin";
}

std::string FileNamer::nameFor(const std::string& valuePath, const uint8_t* data, uint64_t size)
{
    // An unnamed root gives every path a leading "/", which says nothing.
    const std::string_view path = !valuePath.empty() && valuePath[0] == '/' ? std::string_view(valuePath).substr(1)
                                                                            : std::string_view(valuePath);
    std::string stem;
    for (const char c : path)
        stem += isSafeByte(static_cast<unsigned char>(c)) ? c : '_';
    // ".a" becomes "_.a", and an empty path becomes "_".
    if (stem.empty() || stem[0] == '.')
        stem = std::string("_").append(stem);
    const std::string extension = extensionFor(data, size);
    for (uint32_t n = 1;; ++n)
    {
        const std::string suffix = n == 1 ? std::string() : std::string("-").append(std::to_string(n));
        // Only the stem is cut: beside "-2" and ".html" it keeps 100 - 2 - 5 = 93 bytes.
        const std::string name =
            stem.substr(0, maxNameBytes - suffix.size() - extension.size()) + suffix + extension;
        // After "Logo.png", a stem "logo" clashes once folded and goes on to "logo-2.png".
        if (FTakenFolded.insert(folded(name)).second)
            return "files/" + name;
    }
}

} // namespace OEM
