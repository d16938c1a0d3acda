/*
 * Finds where a block device is mounted and unmounts it there. The mount table is read anew for
 * each request and passed to unmountOrder, which picks the volume's lines and sorts their mount
 * points. unmountVolume works through that list, while isMountedWithPartitions only asks whether
 * it is empty, for the volume and for its partitions. An unreadable table ends both with an error
 * before any conclusion is drawn from it.
 */
#include "app/Operation/VolumeUnmount.h"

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

namespace Operations
{

using ErrorCodes::EResult;
using Devices::Linux::MountEntry;
using Devices::Linux::MountTable;

namespace
{

// The root is set apart because counting slashes would put it level with its children: "/" gives
// 0, "/mnt" 1 and "/mnt/a" 2.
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
    // The resolver runs last, and only for entries whose number tells nothing, which spares a
    // lookup for ordinary mounts. An empty resolver means matching by number alone.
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
    // readMountTable returns a negative errno, hence the sign change. Callers get resLockFailed
    // whatever the cause; the cause itself is only in the log.
    LOG_GLOBAL(Log::levWarning, "Operations::freshMountTable")
        << "mount table " << root.mountTablePath() << ": " << Utils::errnoText(-error);
    return ErrorCodes::resLockFailed;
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
    // Deepest first, since a mount point cannot be unmounted while another mount lies below it. A
    // point listed twice stays in the list twice, as one unmount takes off one mount.
    std::stable_sort(points.begin(), points.end(),
                     [](const std::string& a, const std::string& b) { return depthOf(a) > depthOf(b); });
    return points;
}

std::string volumeNameOfNode(const std::string& source)
{
    // stat follows symbolic links, so a link to a device node gives the number of the device.
    // Anything but a block device gives an empty name.
    struct stat status = {};
    if (::stat(source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode))
        return {};
    return Devices::Linux::volumeNameOf(major(status.st_rdev), minor(status.st_rdev));
}

EResult unmountVolume(int fd, const std::string& path, bool& unmounted)
{
    unmounted = false;
    struct stat status = {};
    if (const int failed = Platform::deviceIo().fstat(fd, status); failed != 0)
    {
        const int error = -failed;
        LOG_GLOBAL(Log::levWarning, "Operations::unmountVolume")
            << "fstat " << path << ": " << Utils::errnoText(error);
        return ErrorCodes::mapErrno(error);
    }
    if (!S_ISBLK(status.st_mode))
        return ErrorCodes::resOK; // an image file has nothing mounted
    // st_rdev is the device that the node stands for; st_dev would be the file system holding the
    // node.
    const std::string volumeName = Devices::Linux::volumeNameOf(major(status.st_rdev), minor(status.st_rdev));
    std::string table;
    if (const EResult read = freshMountTable(table); read != ErrorCodes::resOK)
        return read;
    for (const std::string& point : unmountOrder(table, volumeName, volumeNameOfNode))
    {
        // Flags of 0 ask for a plain unmount, so a volume in use fails with EBUSY instead of being
        // detached under its users. The first failure ends the loop and leaves the remaining
        // points mounted.
        if (::umount2(point.c_str(), 0) != 0)
        {
            // Saved at once, as logging may overwrite errno.
            const int error = errno;
            LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice")
                << "Unmount Volume " << path << ": " << Utils::errnoText(error);
            return ErrorCodes::mapErrno(error);
        }
        // Set after each success, so the caller learns of a partial unmount even when a later
        // point fails.
        unmounted = true;
    }
    return ErrorCodes::resOK;
}

EResult isMountedWithPartitions(const std::string& volumeName, bool& mounted)
{
    mounted = false;
    std::vector<std::string> names{volumeName};
    const Devices::Linux::BlockTopology topology(Platform::systemRoot());
    if (const Devices::Linux::BlockNode* disk = topology.findByVolumeName(volumeName))
        for (const Devices::Linux::BlockNode* partition : topology.partitionsOf(*disk))
            names.push_back(Devices::Linux::volumeNameOf(partition->FMajor, partition->FMinor));
    // One reading serves all the names, so the disk and its partitions are judged by the same
    // state. When it fails, mounted stays false and only the result tells that nothing is known.
    std::string table;
    if (const EResult read = freshMountTable(table); read != ErrorCodes::resOK)
        return read;
    for (const std::string& name : names)
        if (!unmountOrder(table, name, volumeNameOfNode).empty())
            mounted = true;
    return ErrorCodes::resOK;
}

} // namespace Operations
