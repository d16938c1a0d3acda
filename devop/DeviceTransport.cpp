#include "devop/DeviceTransport.h"

#include "core/ObjectDescriber.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"

#include <cerrno>
#include <cstdlib>

#include <sys/sysmacros.h>

namespace DevOp
{

namespace
{

// SCSI peripheral device types that are addressed like disks.
constexpr int32_t scsiTypeDisk = 0x00;
constexpr int32_t scsiTypeOpticalMemory = 0x07;
constexpr int32_t scsiTypeReducedBlock = 0x0E;
} // namespace

int DeviceTransport::read(const Platform::SysRoot& root, const struct stat& status)
{
    *this = DeviceTransport();
    const bool block = S_ISBLK(status.st_mode);
    if (!block && !S_ISCHR(status.st_mode))
        return -ENODEV;
    if (const int result = Platform::sysPathOfDeviceNumber(root, block, major(status.st_rdev), minor(status.st_rdev),
                                                           FSysPath);
        result < 0)
        return result;
    FKnown = true;
    const size_t slash = FSysPath.rfind('/');
    FName = slash == std::string::npos ? FSysPath : FSysPath.substr(slash + 1);
    FBusToken = Platform::busTokenOf(FSysPath, FName);
    FPartition = block && root.exists(FSysPath + "/partition");
    std::string type;
    if (root.readAttribute(FSysPath + "/device/type", type) == 0 && !type.empty() &&
        type.find_first_not_of("0123456789") == std::string::npos && type.size() < 4)
        FSCSIType = static_cast<int32_t>(std::strtol(type.c_str(), nullptr, 10));
    return 0;
}

bool DeviceTransport::isVolume() const
{
    return FPartition || Platform::isMappedBlockName(FName);
}

bool DeviceTransport::isDiskKind() const
{
    return FSCSIType < 0 || FSCSIType == scsiTypeDisk || FSCSIType == scsiTypeOpticalMemory ||
           FSCSIType == scsiTypeReducedBlock;
}

bool DeviceTransport::reaches(ERoute route) const
{
    if (!FKnown)
        return true;
    switch (route)
    {
    case routeATA:
        return FBusToken == "ata";
    case routeSCSI:
        // SG_IO is a request of the SCSI disk and generic drivers only.
        return FBusToken == "ata" || FBusToken == "usb" || FBusToken == "scsi" || FBusToken == "firewire";
    case routeNVMe:
        return FBusToken == "nvme";
    }
    return false;
}

void DeviceTransport::describe(ObjectDescriber& d) const
{
    d.field("FKnown", FKnown);
    d.field("FSysPath", FSysPath);
    d.field("FBusToken", FBusToken);
    d.field("FPartition", FPartition);
    d.field("FSCSIType", FSCSIType);
}

const char* routeName(ERoute route)
{
    switch (route)
    {
    case routeATA:
        return "ATA pass-through";
    case routeSCSI:
        return "SCSI pass-through";
    case routeNVMe:
        return "NVMe admin command";
    }
    return "unknown route";
}

} // namespace DevOp
