// The mount table is the kernel's, but its fields carry whatever a user
// names a mount point or a source: blanks, line ends and backslashes as
// escapes, and any other bytes as they are. The input is a whole mountinfo
// text: every line is parsed alone, the whole text fills a device table, and
// the mount point of a few paths is looked up in it as volumePath does.

#include "core/Log.h"
#include "core/MountInfo.h"
#include "core/ObjectDescriber.h"
#include "core/VolumePath.h"
#include "devices/Linux/MountTable.h"
#include "fuzz/support/ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isVolumeName(const std::string& name)
{
    const size_t colon = name.find(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < name.size() &&
           name.find_first_not_of("0123456789:") == std::string::npos && name.find(':', colon + 1) == std::string::npos;
}

// The table in a file of its own, as volumePath reads one by path.
const std::string& tableFile()
{
    static const std::string path = FuzzSupport::makeScratchFolder("mountinfo") + "/mountinfo";
    return path;
}

void checkEntry(const std::string& line)
{
    Files::MountEntry entry;
    if (!Files::parseMountLine(line, entry))
        return;
    Devices::Linux::MountEntry same;
    check(Devices::Linux::MountTable::parseLine(line, same) && same.FMountPoint == entry.FMountPoint);
    check(isVolumeName(entry.FVolumeName));
    check(!entry.FMountPoint.empty());
    check(entry.FMountPoint == "/" || entry.FMountPoint.back() != '/');
    entry.isWholeFileSystem();
    Log::describeToString(entry);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> mountPoints;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        checkEntry(line);
        // The escapes only ever shorten a field.
        check(Files::unescapeMountField(line).size() <= line.size());
        Files::MountEntry entry;
        if (mountPoints.empty() && Files::parseMountLine(line, entry))
            mountPoints.push_back(entry.FMountPoint + "/x");
    }

    // Sources named as device nodes belong to the volume of their last digit.
    Devices::Linux::MountTable table;
    table.parse(text, [](const std::string& source) -> std::string {
        if (source.rfind("/dev/", 0) != 0 || source.empty() || source.back() < '0' || source.back() > '9')
            return std::string();
        return "8:" + std::string(1, source.back());
    });
    for (const auto& [volume, points] : table.mountPoints())
    {
        check(!points.empty());
        check(table.isMounted(volume));
        const std::vector<std::string> sorted = table.mountPointsOf(volume);
        check(sorted.size() == points.size());
        table.fileSystemOf(volume);
    }
    Log::describeToString(table);

    {
        std::ofstream out(tableFile(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    mountPoints.push_back("relative/path");
    for (const std::string& path : mountPoints)
    {
        const std::string found = Files::volumePath(path, tableFile());
        check(found.empty() || found == "/" || (found[0] == '/' && found.back() != '/'));
    }
    return 0;
}
