#pragma once

#include "core/MountInfo.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Devices::Linux
{

// One line of the mount table (see Files::parseMountLine).
using MountEntry = Files::MountEntry;

// The mount points of every volume, by volume name ("MAJ:MIN"): the drive
// letters and mount folders of this system.
class MountTable
{
public:
    // A source node ("/dev/sdc1") to the volume name of the block device it
    // is, empty when it is none.
    using SourceResolver = std::function<std::string(const std::string& source)>;

    // Replaces the table with the mounts of a mountinfo text. Malformed lines
    // are logged and skipped; bind mounts of folders are left out; a mount
    // point mounted over again belongs to the last mount. File systems that
    // show an anonymous device number (btrfs) are keyed by their source node;
    // a multi-device file system, whose source names its members joined by
    // ":" ("/dev/sdb:/dev/sdc"), by every member.
    void parse(const std::string& text, const SourceResolver& resolver = {});
    void clear()
    {
        FMountPoints.clear();
        FFileSystems.clear();
    }

    // Sorted by bytes; empty when the volume is not mounted.
    std::vector<std::string> mountPointsOf(const std::string& volumeName) const;
    bool isMounted(const std::string& volumeName) const { return FMountPoints.count(volumeName) != 0; }
    // The file system type the volume is mounted with ("ext4"), empty when it
    // is not mounted.
    std::string fileSystemOf(const std::string& volumeName) const;
    const std::map<std::string, std::set<std::string>>& mountPoints() const { return FMountPoints; }

    // false for a line that is not a mountinfo line.
    static bool parseLine(const std::string& line, MountEntry& entry);
    // Undoes the octal escapes ("\040" -> " "); other backslashes stay.
    static std::string unescape(const std::string& text);

    void describe(ObjectDescriber& d) const;

private:
    // The volume names a whole file system's mount belongs to.
    static std::vector<std::string> volumesOf(const MountEntry& entry, const SourceResolver& resolver);

    std::map<std::string, std::set<std::string>> FMountPoints;
    std::map<std::string, std::string> FFileSystems;
};

} // namespace Devices::Linux
