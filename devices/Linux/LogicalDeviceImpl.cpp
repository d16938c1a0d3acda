#include "devices/Linux/LogicalDeviceImpl.h"
#include "devices/Linux/SaturatingProduct.h"

#include "core/Paths.h"
#include "core/ErrnoText.h"
#include "core/HandleBlockIO.h"
#include "core/Log.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/NodeAccess.h"
#include "devices/Linux/NodeClassifier.h"
#include "devices/Linux/VolumeSerial.h"
#include "platform/DeviceIo.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Devices::Linux
{

namespace
{

int statvfsOf(const std::string& path, struct statvfs& status)
{
    return Platform::deviceIo().statvfs(path, status);
}

std::string parentFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The folder a path names as its own, empty for "/" and "." (and the
// relative path "." stands for the folder of a relative name).
std::string parentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path == "." ? std::string() : std::string(".");
    if (slash == 0)
        return path == "/" ? std::string() : std::string("/");
    path.resize(slash);
    return path;
}

// The device a path lies on: that of the path itself or, when it does not
// exist (yet), of its nearest existing ancestor.
bool deviceOfPath(std::string path, dev_t& device)
{
    while (!path.empty())
    {
        struct stat info{};
        if (::stat(path.c_str(), &info) == 0)
        {
            device = info.st_dev;
            return true;
        }
        path = parentOf(std::move(path));
    }
    return false;
}

} // namespace

LogicalDeviceImpl::LogicalDeviceImpl(DeviceManager* manager, const DiscoveryContext& context, const DeviceInfo& info,
                                     std::vector<std::string> physicalDeviceIdentifiers)
    : FManager(manager), FContext(context), FPhysicalDevices(std::move(physicalDeviceIdentifiers)),
      FSysPath(info.FSysPath), FVolumeName(info.FVolumeName)
{
    if (info.FVolumeDIPaths.empty())
        return;
    FInterfacePath = *info.FVolumeDIPaths.begin();
    FIdentifier = "LD:" + info.FInstanceID;
    ELogicalDeviceType type = ldtUnknown;
    int32_t partitionNumber = -1;
    if (!getDeviceTypeAndPartNumber(type, partitionNumber))
        return;
    FDeviceType = type;
    FPartitionNumber = partitionNumber;
    FUniquePath = FInterfacePath;
    FPlacement = readPlacement(FContext.sysRoot(), FSysPath);
    // What refresh would ask first is known already.
    refreshMountPoints();
    refreshState();
    if (!FRefreshCompleted)
        FInterfacePath.clear();
}

bool LogicalDeviceImpl::getPlacement(DeviceSection& placement) const
{
    if (!FPlacement)
        return false;
    placement.DiskNumber = -1;
    placement.Offset = FPlacement->start;
    placement.Length = FPlacement->length;
    return true;
}

const char* LogicalDeviceImpl::getAlias(uint32_t index) const
{
    return index < FAliases.size() ? FAliases[index].c_str() : nullptr;
}

const char* LogicalDeviceImpl::getMountPoint(uint32_t index) const
{
    return index < FMountPoints.size() ? FMountPoints[index].c_str() : nullptr;
}

const char* LogicalDeviceImpl::getPhysicalDeviceIdentifier(uint32_t index) const
{
    return index < FPhysicalDevices.size() ? FPhysicalDevices[index].c_str() : nullptr;
}

std::string LogicalDeviceImpl::diskSysPath() const
{
    return FPartitionNumber >= 0 ? parentFolderOf(FSysPath) : FSysPath;
}

bool LogicalDeviceImpl::getDeviceTypeAndPartNumber(ELogicalDeviceType& type, int32_t& partitionNumber)
{
    // First: the disk of a partition is where its sizes are read from sysfs.
    uint64_t number = 0;
    partitionNumber = FContext.sysRoot().readNumber(FSysPath + "/partition", number) == 0
                          ? static_cast<int32_t>(number)
                          : -1;
    FPartitionNumber = partitionNumber;
    const NodeAccess access = FContext.probeNode(FInterfacePath, FSysPath, diskSysPath()).FAccess;
    FReadAccess = access.FRead;
    FWriteAccess = access.FWrite;
    FAccessRefusal = access.FRefusal;
    if (!access.opened())
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::LogicalDeviceImpl::getDeviceTypeAndPartNumber")
            << "CreateFile(" << FInterfacePath << "): " << Utils::errnoText(access.FError);
        return false;
    }
    FWriteProtected = isWriteProtected();
    if (FWriteProtected)
        FWriteAccess = false;
    type = typeFromSysfs();
    return true;
}

ELogicalDeviceType LogicalDeviceImpl::typeFromSysfs() const
{
    const std::string name = Files::fileName(diskSysPath());
    if (isOpticalName(name))
        return ldtCDDVD;
    if (isFloppyName(name))
        return ldtFloppy;
    uint64_t removable = 0;
    if (FContext.sysRoot().readNumber(diskSysPath() + "/removable", removable) < 0)
        return ldtUnknown;
    return removable ? ldtRemovableDisk : ldtFixedDisk;
}

bool LogicalDeviceImpl::isWriteProtected() const
{
    uint64_t readOnly = 0;
    return FContext.sysRoot().readNumber(FSysPath + "/ro", readOnly) == 0 && readOnly != 0;
}

void LogicalDeviceImpl::refresh()
{
    FRefreshCompleted = false;
    if (FInterfacePath.empty())
        return;
    refreshMountPoints();
    ELogicalDeviceType type = ldtUnknown;
    int32_t partitionNumber = -1;
    if (!getDeviceTypeAndPartNumber(type, partitionNumber))
        return;
    FDeviceType = type;
    FPartitionNumber = partitionNumber;
    refreshState();
}

void LogicalDeviceImpl::refreshState()
{
    const std::string root = FMountPoints.empty() ? std::string() : FMountPoints.front();

    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    bool ok = false;
    if (FDeviceType == ldtCDDVD)
    {
        ok = refreshSizes(blockSize, blockCount, "GDGEX");
        FReadOnly = true;
    }
    else
    {
        ok = refreshSizes(blockSize, blockCount, "GDG");
        // A write-protected medium refuses writing like an optical one.
        FReadOnly = FWriteProtected;
    }
    FReady = ok;
    if (!ok)
    {
        FReadOnly = true;
        FBlockSize = 0;
        FBlockCount = 0;
        clearVolumeState();
    }
    else
    {
        FBlockSize = blockSize;
        FBlockCount = blockCount;
        refreshVolumeInformation();
        if (!root.empty())
            refreshFreeSpace(root);
    }
    FRefreshCompleted = true;
}

void LogicalDeviceImpl::clearVolumeState()
{
    FVolumeLabel.clear();
    FVolumeSerial.clear();
    FFormatted = false;
    FFreeBlockCount = 0;
    FUsedBlockCount = 0;
    FFreeReservedBlockCount = 0;
}

void LogicalDeviceImpl::refreshMountPoints()
{
    FAliases.clear();
    std::string volumeName;
    const int result = FContext.sysRoot().readAttribute(FSysPath + "/dev", volumeName);
    uint32_t major = 0;
    uint32_t minor = 0;
    if (result < 0 || !parseVolumeName(volumeName, major, minor))
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::LogicalDeviceImpl::refreshMountPoints")
            << "VNFVMP " << FInterfacePath << " : " << Utils::errnoText(result < 0 ? -result : EINVAL);
        FMountPoints.clear();
        return;
    }
    FVolumeName = volumeName;
    LOG_OBJECT(Log::levDebug, "Devices::Linux::LogicalDeviceImpl::refreshMountPoints")
        << "VNFVMP " << FInterfacePath << " -> " << FVolumeName;
    FContext.getMountPoints(FVolumeName, FMountPoints);
    FAliases.push_back(FVolumeName);
}

bool LogicalDeviceImpl::refreshSizes(uint32_t& blockSize, uint64_t& blockCount, const char* tag)
{
    const NodeSize size = FContext.probeNode(FInterfacePath, FSysPath, diskSysPath()).FSize;
    // Without the right to open the node, or from a node that is no block
    // device, the sizes come from sysfs: worth a note, not a warning.
    if (size.FOpenError)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::LogicalDeviceImpl::refreshSizes")
            << "CreateFile " << FInterfacePath << ": " << Utils::errnoText(size.FOpenError);
    if (size.FQueryError)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::LogicalDeviceImpl::refreshSizes")
            << tag << " " << FInterfacePath << ": " << Utils::errnoText(size.FQueryError);
    if (size.FOutcome == NodeSize::nsInvalidSectorSize)
        LOG_OBJECT(Log::levWarning, "Devices::Linux::LogicalDeviceImpl::refreshSizes")
            << tag << " " << FInterfacePath << ": Invalid BPS";
    else if (size.FOutcome == NodeSize::nsNoSize)
        LOG_OBJECT(Log::levWarning, "Devices::Linux::LogicalDeviceImpl::refreshSizes")
            << tag << " " << FInterfacePath << ": " << Utils::errnoText(size.FSysfsError);
    blockSize = size.FBlockSize;
    blockCount = size.FBlockCount;
    return size.sized();
}

void LogicalDeviceImpl::refreshVolumeInformation()
{
    Platform::VolumeSignature signature;
    const int result = FContext.probeVolume(FInterfacePath, signature);
    if (result < 0)
    {
        // Refused without privileges on every volume: worth a warning only
        // when something else went wrong. A mounted volume still shows that
        // it holds a file system; its label and serial stay unknown.
        const bool refused = result == -EACCES || result == -EPERM;
        LOG_OBJECT(refused ? Log::levDebug : Log::levWarning, "Devices::Linux::LogicalDeviceImpl::refresh")
            << "GVI " << FInterfacePath << ": " << Utils::errnoText(-result);
        FFormatted = refused && !FContext.mountTable().fileSystemOf(FVolumeName).empty();
        FVolumeLabel.clear();
        FVolumeSerial.clear();
        return;
    }
    FFormatted = signature.FUsage == "filesystem";
    FVolumeLabel = FFormatted ? signature.FLabel : std::string();
    FVolumeSerial = FFormatted ? volumeSerialFromUuid(signature.FType, signature.FUUID) : std::string();
}

void LogicalDeviceImpl::refreshFreeSpace(const std::string& root)
{
    struct statvfs status{};
    if (const int result = statvfsOf(root, status); result < 0)
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::LogicalDeviceImpl::refresh")
            << "GDFSE " << FInterfacePath << ": " << Utils::errnoText(-result);
        FFreeBlockCount = 0;
        FUsedBlockCount = 0;
        FFreeReservedBlockCount = 0;
        FFormatted = false;
        return;
    }
    const uint64_t fragmentSize = status.f_frsize ? status.f_frsize : status.f_bsize;
    const uint64_t totalFree = saturatingProduct(status.f_bfree, fragmentSize);
    const uint64_t availableFree = saturatingProduct(status.f_bavail, fragmentSize);
    FFreeBlockCount = totalFree / FBlockSize;
    FFreeReservedBlockCount = totalFree > availableFree ? (totalFree - availableFree) / FBlockSize : 0;
    // A file system may report more free space than its partition holds
    // (a fake tree, a file system larger than its partition, a network
    // file system in a folder): used space never goes below nothing.
    FUsedBlockCount = FBlockCount > FFreeBlockCount ? FBlockCount - FFreeBlockCount : 0;
}

ErrorCodes::EResult LogicalDeviceImpl::createBlockReader(Utils::BlockReader** out)
{
    return createNodeBlockReader(FInterfacePath, FBlockSize, FBlockCount, FOptimalBlockCount, out);
}

ErrorCodes::EResult LogicalDeviceImpl::createBlockWriter(Utils::BlockWriter** out)
{
    return createNodeBlockWriter(FInterfacePath, FReadOnly, FBlockSize, FBlockCount, FOptimalBlockCount, out);
}

bool LogicalDeviceImpl::containsPath(const char* path) const
{
    if (!path || !*path)
        return false;
    dev_t device = 0;
    if (!deviceOfPath(path, device))
        return false;
    uint32_t major = 0;
    uint32_t minor = 0;
    if (parseVolumeName(FVolumeName, major, minor) && device == makedev(major, minor))
        return true;
    // File systems that give their files an anonymous device number (btrfs)
    // are recognised by the device of their mount points.
    for (const std::string& mountPoint : FMountPoints)
    {
        struct stat info{};
        if (::stat(mountPoint.c_str(), &info) == 0 && info.st_dev == device)
            return true;
    }
    return false;
}

void LogicalDeviceImpl::describe(ObjectDescriber& d) const
{
    LogicalDevice::describe(d);
    d.field("FMountPoints", FMountPoints);
    d.field("FAliases", FAliases);
    d.field("FPhysicalDevices", FPhysicalDevices);
}

} // namespace Devices::Linux
