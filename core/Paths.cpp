#include "core/Paths.h"

#include <cstring>

namespace Files
{

std::string dirName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string fileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string baseName(const std::string& path)
{
    std::string name = fileName(path);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const size_t folderEnd = folder.find_last_not_of('/');
    const size_t nameStart = name.find_first_not_of('/');
    std::string path = folderEnd == std::string::npos ? std::string() : folder.substr(0, folderEnd + 1);
    path += '/';
    if (nameStart != std::string::npos)
        path += name.substr(nameStart);
    return path;
}

void normalizeSeparators(std::string& path)
{
    size_t out = 0;
    for (const char c : path)
    {
        const bool separator = c == '/' || c == '\\';
        if (separator && out > 0 && path[out - 1] == '/')
            continue;
        path[out++] = separator ? '/' : c;
    }
    path.resize(out);
}

namespace
{

// UTF-16 units of UTF-8 text: one per character, two for a character beyond
// the basic plane (a four-byte sequence). Broken sequences count leniently.
size_t utf16Length(const std::string& text)
{
    size_t units = 0;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

bool isValidFileName(const std::string& name)
{
    constexpr size_t longestName = 259;
    if (name.empty() || name[0] == '.' || utf16Length(name) > longestName)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*,/:;?\\", c) != nullptr)
            return false;
    return true;
}

} // namespace Files
