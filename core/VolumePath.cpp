#include "core/VolumePath.h"

#include "core/Paths.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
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

std::string volumePath(const std::string& path)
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

    std::ifstream table("/proc/self/mountinfo");
    std::string best;
    for (std::string line; std::getline(table, line);)
    {
        // mount id, parent id, device, root within the file system, mount point, ...
        std::istringstream fields(line);
        std::string skipped, mountPoint;
        if (!(fields >> skipped >> skipped >> skipped >> skipped >> mountPoint))
            continue;
        mountPoint = unescapeMountField(mountPoint);
        if (holds(mountPoint, location) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    return best;
}

} // namespace Files
