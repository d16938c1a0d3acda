#include "devices/Linux/NodeIdentity.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/BusType.h"
#include "devices/Linux/DiskSequence.h"
#include "devices/Linux/HardwareIdentification.h"
#include "devices/Linux/HardwareStrings.h"
#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sstream>
#include <sys/sysmacros.h>

namespace Devices::Linux
{

using ErrorCodes::EResult;

namespace
{

constexpr const char* function = "Devices::Linux::confirmNode";

EResult cannotTell(const std::string& node, const std::string& what, int error)
{
    LOG_GLOBAL(Log::levError, function)
        << "cannot tell whether " << node << " is still the device chosen: " << what << " " << Utils::errnoText(error);
    return ErrorCodes::resNotReady;
}

bool lacksMedium(int error)
{
    return error == ENOENT || error == ENXIO || error == ENODEV || error == ENOMEDIUM;
}

// No size, or none to be had for want of a medium: nothing is attached there.
bool descriptorHoldsNoDisk(int fd)
{
    uint64_t bytes = 0;
    const int result = Platform::deviceIo().ioctl(fd, BLKGETSIZE64, &bytes);
    return result == 0 ? bytes == 0 : lacksMedium(-result);
}

EResult noDisk(const std::string& node, const std::string& what, ENodeFinding& found)
{
    LOG_GLOBAL(Log::levError, function)
        << "no disk is at " << node << " now (" << what << "): the disk chosen was removed since; nothing was read or written";
    found = nfNoDisk;
    return ErrorCodes::resNotReady;
}

EResult anotherDisk(int fd, const std::string& node, const std::string& difference, ENodeFinding& found)
{
    // A detached loop device or an emptied reader differs from the disk
    // chosen too, but nothing else came under its name.
    if (descriptorHoldsNoDisk(fd))
        return noDisk(node, difference, found);
    LOG_GLOBAL(Log::levError, function)
        << "the disk at " << node << " is not the one chosen (it was replaced since): " << difference
        << "; nothing was read or written";
    found = nfAnotherDisk;
    return ErrorCodes::resNotReady;
}

std::string placementText(const NodePlacement& placement)
{
    return "start " + std::to_string(placement.start) + ", " + std::to_string(placement.length) + " bytes";
}

// The block node the descriptor refers to, as a rescan would see it.
const BlockNode* nodeOf(const BlockTopology& topology, const struct stat& status)
{
    return topology.findByVolumeName(volumeNameOf(major(status.st_rdev), minor(status.st_rdev)));
}

// The names the disk under the node gives now, found the way a rescan finds
// them.
bool readDiskNames(const Platform::SysRoot& root, const BlockTopology& topology, const BlockNode& node,
                   std::string& model, std::string& serial)
{
    const BlockNode* disk = topology.diskOf(node);
    if (!disk)
        return false;
    const std::string busToken = Platform::busTokenOf(disk->FSysPath, disk->FName);
    HardwareStrings names = readHardwareStrings(root, disk->FSysPath, busToken);
    // A loop device is a file: no drive behind it answers a command.
    if (busToken != "loop")
    {
        EBusType busType = busTypeOf(busToken, disk->FName, busToken == "ata" && hasSataLink(root, disk->FSysPath));
        HardwareIdentification identification(root, root.devPath(disk->FDevName), disk->FSysPath);
        identification.identify(names.FVendor, names.FModel, names.FSerial, names.FRevision, busType);
    }
    model = names.FModel;
    serial = names.FSerial;
    return true;
}

// Without a disk sequence: the size, and the disk's names where they were
// known.
EResult compareWithoutSequence(const Platform::SysRoot& root, int fd, const struct stat* status,
                               const ExpectedNode& expected, ENodeFinding& found)
{
    Platform::DeviceIo& io = Platform::deviceIo();
    if (expected.blockSize != 0 && expected.blockCount != 0)
    {
        uint64_t bytes = 0;
        int sectorSize = 0;
        int result = io.ioctl(fd, BLKGETSIZE64, &bytes);
        if (result >= 0)
            result = io.ioctl(fd, BLKSSZGET, &sectorSize);
        if (result < 0 && lacksMedium(-result))
            return noDisk(expected.node, Utils::errnoText(-result), found);
        if (result < 0)
            return cannotTell(expected.node, "its size:", -result);
        const uint64_t blockCount = sectorSize > 0 ? bytes / static_cast<uint64_t>(sectorSize) : 0;
        if (static_cast<uint32_t>(sectorSize) != expected.blockSize || blockCount != expected.blockCount)
        {
            std::ostringstream difference;
            difference << blockCount << " blocks of " << sectorSize << " bytes, chosen " << expected.blockCount
                       << " of " << expected.blockSize;
            return anotherDisk(fd, expected.node, difference.str(), found);
        }
    }
    if (expected.model.empty() && expected.serial.empty())
        return ErrorCodes::resOK;
    std::string model;
    std::string serial;
    const BlockTopology topology(root);
    const BlockNode* node = status ? nodeOf(topology, *status) : nullptr;
    if (!node || !readDiskNames(root, topology, *node, model, serial))
        return anotherDisk(fd, expected.node, "its disk's model and serial number cannot be read", found);
    if (model != expected.model || serial != expected.serial)
        return anotherDisk(fd, expected.node,
                           "model '" + model + "' serial '" + serial + "', chosen model '" + expected.model +
                               "' serial '" + expected.serial + "'",
                           found);
    return ErrorCodes::resOK;
}

// The sysfs path of the block device a status describes.
int sysPathOfDevice(const Platform::SysRoot& root, const struct stat& status, std::string& sysPath)
{
    return root.resolve("/dev/block/" + volumeNameOf(major(status.st_rdev), minor(status.st_rdev)), sysPath);
}

} // namespace

int sysPathOfOpenNode(const Platform::SysRoot& root, int fd, std::string& sysPath)
{
    struct stat status {};
    if (const int result = Platform::deviceIo().fstat(fd, status); result < 0)
        return result;
    if (!S_ISBLK(status.st_mode))
        return -ENOTBLK;
    return sysPathOfDevice(root, status, sysPath);
}

std::optional<NodePlacement> readPlacement(const Platform::SysRoot& root, const std::string& sysPath)
{
    uint64_t size = 0;
    if (root.readNumber(sysPath + "/size", size) < 0)
        return std::nullopt;
    uint64_t start = 0;
    if (root.exists(sysPath + "/partition") && root.readNumber(sysPath + "/start", start) < 0)
        return std::nullopt;
    return NodePlacement{start * sysfsUnit, size * sysfsUnit};
}

EResult confirmNode(const Platform::SysRoot& root, int fd, const ExpectedNode& expected, ENodeFinding& found)
{
    found = nfChosen;
    Platform::DeviceIo& io = Platform::deviceIo();
    if (expected.diskSequence)
    {
        uint64_t sequence = 0;
        if (const int result = readDiskSequence(fd, sequence); result < 0 && lacksMedium(-result))
            return noDisk(expected.node, Utils::errnoText(-result), found);
        else if (result < 0)
            return cannotTell(expected.node, "its disk sequence:", -result);
        if (sequence != *expected.diskSequence)
            return anotherDisk(fd, expected.node,
                               "disk sequence " + std::to_string(sequence) + ", chosen " +
                                   std::to_string(*expected.diskSequence),
                               found);
    }
    struct stat status {};
    const int statResult = io.fstat(fd, status);
    const bool blockNode = statResult == 0 && S_ISBLK(status.st_mode);
    std::string sysPath;
    if (expected.placement || expected.loop)
    {
        const int notBlock = statResult < 0 ? statResult : -ENOTBLK;
        const int found = blockNode ? sysPathOfDevice(root, status, sysPath) : notBlock;
        if (found < 0)
            return cannotTell(expected.node, "where it lies:", -found);
    }
    if (expected.placement)
    {
        const std::optional<NodePlacement> now = readPlacement(root, sysPath);
        if (!now)
            return cannotTell(expected.node, "where it lies:", ENODATA);
        if (*now != *expected.placement)
            return anotherDisk(fd, expected.node,
                               "the volume lies at " + placementText(*now) + ", chosen at " +
                                   placementText(*expected.placement),
                               found);
    }
    if (expected.loop)
    {
        const std::optional<LoopMapping> now = readLoopMapping(root, loopDiskOf(root, sysPath));
        if (now != expected.loop)
            return anotherDisk(fd, expected.node,
                               "the loop device reads " + mappingText(now) + ", chosen " + mappingText(expected.loop),
                               found);
    }
    if (expected.diskSequence)
        return ErrorCodes::resOK;
    return compareWithoutSequence(root, fd, blockNode ? &status : nullptr, expected, found);
}

bool nodeHoldsNoDisk(const std::string& node)
{
    Platform::DeviceIo& io = Platform::deviceIo();
    const int fd = io.open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lacksMedium(-fd);
    const bool none = descriptorHoldsNoDisk(fd);
    io.close(fd);
    return none;
}

} // namespace Devices::Linux
