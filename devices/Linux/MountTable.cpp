#include "devices/Linux/MountTable.h"

#include "core/Log.h"
#include "core/VolumePath.h"
#include "devices/Linux/BlockTopology.h"

#include <algorithm>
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

// The member nodes of a multi-device file system's source
// ("/dev/sdb:/dev/sdc"); none for a source of one node, whose name may hold a
// colon of its own ("/dev/disk/by-path/pci-0000:00:1f.2-ata-1").
std::vector<std::string> sourceMembers(const std::string& source)
{
    std::vector<std::string> members;
    size_t begin = 0;
    for (;;)
    {
        const size_t colon = source.find(':', begin);
        const std::string member = source.substr(begin, colon == std::string::npos ? colon : colon - begin);
        if (member.empty() || member[0] != '/')
            return {};
        members.push_back(member);
        if (colon == std::string::npos)
            break;
        begin = colon + 1;
    }
    return members.size() > 1 ? members : std::vector<std::string>();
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

std::vector<std::string> MountTable::volumesOf(const MountEntry& entry, const SourceResolver& resolver)
{
    std::vector<std::string> volumes;
    const auto add = [&volumes](const std::string& volumeName) {
        if (!volumeName.empty() && std::find(volumes.begin(), volumes.end(), volumeName) == volumes.end())
            volumes.push_back(volumeName);
    };
    const bool anonymous = entry.FVolumeName.rfind("0:", 0) == 0;
    if (!resolver)
        return {entry.FVolumeName};
    // The device number of a multi-device file system names one member
    // only; each member is a volume of the mount.
    if (const std::vector<std::string> members = sourceMembers(entry.FSource); !members.empty())
    {
        for (const std::string& member : members)
            add(resolver(member));
        if (!anonymous)
            add(entry.FVolumeName);
    }
    else if ((anonymous || entry.FFileSystemType == "btrfs") && !entry.FSource.empty())
        add(resolver(entry.FSource));
    if (volumes.empty())
        add(entry.FVolumeName);
    return volumes;
}

void MountTable::parse(const std::string& text, const SourceResolver& resolver)
{
    clear();
    // Each mount point belongs to the last mount made on it.
    std::map<std::string, std::vector<std::string>> volumesOfMountPoint;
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
            volumesOfMountPoint[entry.FMountPoint].clear();
            continue;
        }
        volumesOfMountPoint[entry.FMountPoint] = volumesOf(entry, resolver);
        typeOfMountPoint[entry.FMountPoint] = entry.FFileSystemType;
    }
    for (const auto& [mountPoint, volumeNames] : volumesOfMountPoint)
        for (const std::string& volumeName : volumeNames)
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
