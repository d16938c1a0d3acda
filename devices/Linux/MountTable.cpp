#include "devices/Linux/MountTable.h"

#include "core/Log.h"
#include "core/MountInfo.h"
#include "devices/Linux/BlockTopology.h"

#include <algorithm>
#include <sstream>

namespace Devices::Linux
{

namespace
{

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

std::string MountTable::unescape(const std::string& text)
{
    return Files::unescapeMountField(text);
}

bool MountTable::parseLine(const std::string& line, MountEntry& entry)
{
    return Files::parseMountLine(line, entry);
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
