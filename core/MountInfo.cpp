#include "core/MountInfo.h"

#include "core/ObjectDescriber.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace Files
{

namespace
{

bool isNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A decimal of at most 32 bits, without its leading zeros.
bool isDeviceNumber(const std::string& text, std::string& normalized)
{
    if (!isNumber(text) || text.size() > 10)
        return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > UINT32_MAX)
        return false;
    normalized = std::to_string(value);
    return true;
}

// An empty field (a missing source) shows as two blanks in a row and is kept.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    for (;;)
    {
        const size_t blank = line.find(' ', begin);
        fields.push_back(line.substr(begin, blank == std::string::npos ? std::string::npos : blank - begin));
        if (blank == std::string::npos)
            break;
        begin = blank + 1;
    }
    return fields;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool hasOption(const std::string& options, const std::string& option)
{
    std::istringstream list(options);
    std::string item;
    while (std::getline(list, item, ','))
        if (item == option)
            return true;
    return false;
}

} // namespace

bool MountEntry::isWholeFileSystem() const
{
    if (FRoot == "/")
        return true;
    // A btrfs subvolume is mounted as the folder it lives in; a bind mount of
    // a folder inside it names a deeper root than its subvol option.
    return FFileSystemType == "btrfs" && hasOption(FSuperOptions, "subvol=" + FRoot);
}

void MountEntry::describe(ObjectDescriber& d) const
{
    d.field("FVolumeName", FVolumeName);
    d.field("FRoot", FRoot);
    d.field("FMountPoint", FMountPoint);
    d.field("FFileSystemType", FFileSystemType);
    d.field("FSource", FSource);
    d.field("FSuperOptions", FSuperOptions);
}

bool parseMountLine(const std::string& line, MountEntry& entry)
{
    entry = MountEntry();
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 9 || !isNumber(fields[0]) || !isNumber(fields[1]))
        return false;
    const size_t colon = fields[2].find(':');
    std::string major;
    std::string minor;
    if (colon == std::string::npos || !isDeviceNumber(fields[2].substr(0, colon), major) ||
        !isDeviceNumber(fields[2].substr(colon + 1), minor))
        return false;
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    if (separator + 2 >= fields.size())
        return false;
    entry.FVolumeName = major + ":" + minor;
    entry.FRoot = unescapeMountField(fields[3]);
    entry.FMountPoint = withoutTrailingSlash(unescapeMountField(fields[4]));
    entry.FFileSystemType = unescapeMountField(fields[separator + 1]);
    entry.FSource = unescapeMountField(fields[separator + 2]);
    if (separator + 3 < fields.size())
        entry.FSuperOptions = unescapeMountField(fields[separator + 3]);
    if (entry.FRoot.empty() || entry.FRoot[0] != '/' || entry.FMountPoint.empty() || entry.FMountPoint[0] != '/' ||
        entry.FFileSystemType.empty())
    {
        entry = MountEntry();
        return false;
    }
    return true;
}

std::string unescapeMountField(const std::string& field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7')
        {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        }
        else
            text += field[i];
    }
    return text;
}

} // namespace Files
