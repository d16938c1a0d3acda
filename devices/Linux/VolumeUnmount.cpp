#include "devices/Linux/VolumeUnmount.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/MountTable.h"
#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace Devices::Linux
{

using ErrorCodes::EResult;

namespace
{

size_t depthOf(const std::string& mountPoint)
{
    return mountPoint == "/" ? 0 : static_cast<size_t>(std::count(mountPoint.begin(), mountPoint.end(), '/'));
}

bool belongsTo(const MountEntry& entry, const std::string& volumeName, const NodeResolver& resolver)
{
    if (entry.FVolumeName == volumeName)
        return true;
    // btrfs and its kind show an anonymous number: the source node tells.
    const bool anonymous = entry.FVolumeName.rfind("0:", 0) == 0 || entry.FFileSystemType == "btrfs";
    return anonymous && resolver && !entry.FSource.empty() && resolver(entry.FSource) == volumeName;
}

// The mount table as it is now. A table that cannot be read is a failure and
// never an empty table: "nothing mounted" would let a mounted volume be
// written.
EResult freshMountTable(std::string& text)
{
    const Platform::SysRoot& root = Platform::systemRoot();
    const int error = root.readMountTable(text);
    if (error == 0)
        return ErrorCodes::resOK;
    LOG_GLOBAL(Log::levWarning, "Devices::Linux::freshMountTable")
        << "mount table " << root.mountTablePath() << ": " << Utils::errnoText(-error);
    return ErrorCodes::resLockFailed;
}

// The volume name of the node open on `fd`, empty for a node that is no
// block device (an image file, which has nothing mounted).
EResult volumeNameOfOpenNode(int fd, const std::string& path, std::string& volumeName)
{
    volumeName.clear();
    struct stat status = {};
    if (const int failed = Platform::deviceIo().fstat(fd, status); failed != 0)
    {
        const int error = -failed;
        LOG_GLOBAL(Log::levWarning, "Devices::Linux::volumeNameOfOpenNode")
            << "fstat " << path << ": " << Utils::errnoText(error);
        return ErrorCodes::mapErrno(error);
    }
    if (S_ISBLK(status.st_mode))
        volumeName = volumeNameOf(major(status.st_rdev), minor(status.st_rdev));
    return ErrorCodes::resOK;
}

} // namespace

std::vector<std::string> unmountOrder(const std::string& mountTable, const std::string& volumeName,
                                      const NodeResolver& resolver)
{
    std::vector<std::string> points;
    std::istringstream lines(mountTable);
    std::string line;
    while (std::getline(lines, line))
    {
        MountEntry entry;
        if (!line.empty() && MountTable::parseLine(line, entry) && belongsTo(entry, volumeName, resolver))
            points.push_back(entry.FMountPoint);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const std::string& a, const std::string& b) { return depthOf(a) > depthOf(b); });
    return points;
}

std::string volumeNameOfNode(const std::string& source)
{
    struct stat status = {};
    if (::stat(source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode))
        return {};
    return volumeNameOf(major(status.st_rdev), minor(status.st_rdev));
}

EResult unmountVolume(int fd, const std::string& path, bool& unmounted)
{
    unmounted = false;
    std::string volumeName;
    if (const EResult named = volumeNameOfOpenNode(fd, path, volumeName); named != ErrorCodes::resOK)
        return named;
    if (volumeName.empty())
        return ErrorCodes::resOK;
    std::string table;
    if (const EResult read = freshMountTable(table); read != ErrorCodes::resOK)
        return read;
    for (const std::string& point : unmountOrder(table, volumeName, volumeNameOfNode))
    {
        if (::umount2(point.c_str(), 0) != 0)
        {
            const int error = errno;
            LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice")
                << "Unmount Volume " << path << ": " << Utils::errnoText(error);
            return ErrorCodes::mapErrno(error);
        }
        unmounted = true;
    }
    return ErrorCodes::resOK;
}

EResult isMountedWithPartitions(const std::string& volumeName, bool& mounted)
{
    mounted = false;
    std::vector<std::string> names{volumeName};
    const BlockTopology topology(Platform::systemRoot());
    if (const BlockNode* disk = topology.findByVolumeName(volumeName))
        for (const BlockNode* partition : topology.partitionsOf(*disk))
            names.push_back(volumeNameOf(partition->FMajor, partition->FMinor));
    std::string table;
    if (const EResult read = freshMountTable(table); read != ErrorCodes::resOK)
        return read;
    for (const std::string& name : names)
        if (!unmountOrder(table, name, volumeNameOfNode).empty())
            mounted = true;
    return ErrorCodes::resOK;
}

EResult isOpenNodeMountedWithPartitions(int fd, const std::string& path, bool& mounted)
{
    mounted = false;
    std::string volumeName;
    if (const EResult named = volumeNameOfOpenNode(fd, path, volumeName); named != ErrorCodes::resOK)
        return named;
    return volumeName.empty() ? ErrorCodes::resOK : isMountedWithPartitions(volumeName, mounted);
}

} // namespace Devices::Linux
