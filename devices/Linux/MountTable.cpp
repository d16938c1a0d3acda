#include "devices/Linux/MountTable.h"

#include "core/Log.h"
#include "core/VolumePath.h"
#include "devices/Linux/BlockTopology.h"

#include <sstream>

namespace Devices::Linux
{

namespace
{

bool isNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Fields are separated by single blanks; an empty field (a missing source)
// shows as two blanks in a row and is kept.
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

// "/mnt/data/" -> "/mnt/data"; "/" stays.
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

std::string MountTable::unescape(const std::string& text)
{
    return Files::unescapeMountField(text);
}

bool MountTable::parseLine(const std::string& line, MountEntry& entry)
{
    entry = MountEntry();
    const std::vector<std::string> fields = splitFields(line);
    // id, parent id, MAJ:MIN, root, mount point, options, optional fields...,
    // "-", type, source, super options.
    if (fields.size() < 9 || !isNumber(fields[0]) || !isNumber(fields[1]))
        return false;
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!parseVolumeName(fields[2], major, minor))
        return false;
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    if (separator + 2 >= fields.size())
        return false;
    entry.FVolumeName = volumeNameOf(major, minor);
    entry.FRoot = unescape(fields[3]);
    entry.FMountPoint = withoutTrailingSlash(unescape(fields[4]));
    entry.FFileSystemType = unescape(fields[separator + 1]);
    entry.FSource = unescape(fields[separator + 2]);
    if (separator + 3 < fields.size())
        entry.FSuperOptions = unescape(fields[separator + 3]);
    if (entry.FRoot.empty() || entry.FRoot[0] != '/' || entry.FMountPoint.empty() || entry.FMountPoint[0] != '/' ||
        entry.FFileSystemType.empty())
    {
        entry = MountEntry();
        return false;
    }
    return true;
}

void MountTable::parse(const std::string& text, const SourceResolver& resolver)
{
    clear();
    // Each mount point belongs to the last mount made on it.
    std::map<std::string, std::string> volumeOfMountPoint;
    std::map<std::string, std::string> typeOfMountPoint;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty())
            continue;
        MountEntry entry;
        if (!parseLine(line, entry))
        {
            LOG_OBJECT(Log::levError, "Devices::Linux::MountTable::parse") << "malformed mount table line: " << line;
            continue;
        }
        // A bind mount of a folder still covers what was mounted there before.
        if (!entry.isWholeFileSystem())
        {
            volumeOfMountPoint[entry.FMountPoint].clear();
            continue;
        }
        std::string volumeName = entry.FVolumeName;
        const bool anonymous = volumeName.rfind("0:", 0) == 0;
        if ((anonymous || entry.FFileSystemType == "btrfs") && resolver && !entry.FSource.empty())
            if (std::string resolved = resolver(entry.FSource); !resolved.empty())
                volumeName = resolved;
        volumeOfMountPoint[entry.FMountPoint] = volumeName;
        typeOfMountPoint[entry.FMountPoint] = entry.FFileSystemType;
    }
    for (const auto& [mountPoint, volumeName] : volumeOfMountPoint)
        if (!volumeName.empty())
        {
            FMountPoints[volumeName].insert(mountPoint);
            FFileSystems.emplace(volumeName, typeOfMountPoint[mountPoint]);
        }
}

std::string MountTable::fileSystemOf(const std::string& volumeName) const
{
    const auto found = FFileSystems.find(volumeName);
    return found == FFileSystems.end() ? std::string() : found->second;
}

std::vector<std::string> MountTable::mountPointsOf(const std::string& volumeName) const
{
    const auto found = FMountPoints.find(volumeName);
    if (found == FMountPoints.end())
        return {};
    return std::vector<std::string>(found->second.begin(), found->second.end());
}

void MountTable::describe(ObjectDescriber& d) const
{
    d.field("FMountPoints", FMountPoints);
    d.field("FFileSystems", FFileSystems);
}

} // namespace Devices::Linux
