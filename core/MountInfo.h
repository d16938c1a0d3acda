#pragma once

#include <string>

class ObjectDescriber;

namespace Files
{

// The mount table of the running process.
inline constexpr const char* processMountTable = "/proc/self/mountinfo";

// One line of a mountinfo table, escapes undone.
struct MountEntry
{
    std::string FVolumeName; // "MAJ:MIN" of the device, leading zeros gone
    std::string FRoot;       // the folder of the file system that is mounted
    std::string FMountPoint; // without a trailing "/" ("/" itself stays)
    std::string FFileSystemType;
    std::string FSource;
    std::string FSuperOptions;

    // Whether the whole file system (or a btrfs subvolume) is mounted, not a
    // bind mount of one of its folders.
    bool isWholeFileSystem() const;

    void describe(ObjectDescriber& d) const;
};

// Fields are separated by single blanks: id, parent id, MAJ:MIN, root, mount
// point, options, optional fields, "-", type, source, super options. False
// (and an empty entry) for a line that is not a mountinfo line.
bool parseMountLine(const std::string& line, MountEntry& entry);

// The mount table writes blanks, tabs, line ends and backslashes in its
// fields as "\ooo"; this undoes those escapes and leaves other backslashes.
std::string unescapeMountField(const std::string& field);

} // namespace Files
