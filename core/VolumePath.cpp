#include "core/VolumePath.h"

#include "core/MountInfo.h"
#include "core/Paths.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace Files
{

namespace
{

// Whether mountPoint is path or one of its leading directories.
bool holds(const std::string& mountPoint, const std::string& path)
{
    if (mountPoint == "/")
        return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The real path of the path or of its nearest existing ancestor.
std::string realLocation(std::string path)
{
    for (;;)
    {
        const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (resolved)
            return resolved.get();
        path = dirName(path);
        if (path.empty())
            return "/";
    }
}

} // namespace

std::string volumePath(const std::string& path, const std::string& mountTable)
{
    if (path.empty())
        return std::string();
    std::string absolute = path;
    normalizeSeparators(absolute);
    if (absolute[0] != '/')
    {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        if (!current)
            return std::string();
        absolute = std::string(current.get()) + "/" + absolute;
    }
    const std::string location = realLocation(absolute);

    std::ifstream table(mountTable);
    std::string best;
    for (std::string line; std::getline(table, line);)
    {
        MountEntry entry;
        if (parseMountLine(line, entry) && holds(entry.FMountPoint, location) &&
            entry.FMountPoint.size() > best.size())
            best = entry.FMountPoint;
    }
    return best;
}

} // namespace Files
