#include "devices/Linux/LoopMapping.h"

#include "devices/Linux/NodeClassifier.h"
#include "platform/SysRoot.h"

namespace Devices::Linux
{

namespace
{

// What the kernel appends to the name of a backing file unlinked since: the
// device still reads the same file.
constexpr const char deletedMark[] = " (deleted)";

std::string withoutDeletedMark(std::string name)
{
    constexpr size_t markLength = sizeof(deletedMark) - 1;
    if (name.size() > markLength && name.compare(name.size() - markLength, markLength, deletedMark) == 0)
        name.resize(name.size() - markLength);
    return name;
}

} // namespace

std::string loopDiskOf(const Platform::SysRoot& root, const std::string& sysPath)
{
    if (sysPath.empty())
        return {};
    std::string disk = sysPath;
    if (root.exists(sysPath + "/partition"))
        disk = sysPath.substr(0, sysPath.rfind('/'));
    const size_t slash = disk.rfind('/');
    if (slash == std::string::npos || !isLoopName(disk.substr(slash + 1)))
        return {};
    return disk;
}

std::optional<LoopMapping> readLoopMapping(const Platform::SysRoot& root, const std::string& diskPath)
{
    LoopMapping mapping;
    if (diskPath.empty() || root.readAttribute(diskPath + "/loop/backing_file", mapping.backingFile) < 0 ||
        root.readNumber(diskPath + "/loop/offset", mapping.offset) < 0 ||
        root.readNumber(diskPath + "/loop/sizelimit", mapping.sizeLimit) < 0)
        return std::nullopt;
    mapping.backingFile = withoutDeletedMark(std::move(mapping.backingFile));
    return mapping;
}

std::string mappingText(const std::optional<LoopMapping>& mapping)
{
    if (!mapping)
        return "no file";
    return "file " + mapping->backingFile + " from byte " + std::to_string(mapping->offset) +
           (mapping->sizeLimit ? ", at most " + std::to_string(mapping->sizeLimit) + " bytes" : std::string());
}

} // namespace Devices::Linux
