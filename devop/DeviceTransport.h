#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

class ObjectDescriber;

namespace Platform
{
class SysRoot;
}

namespace DevOp
{

// The kinds of pass-through request a driver may take.
enum ERoute : int32_t
{
    routeATA = 0,  // ATA PASS-THROUGH through SG_IO, and the HDIO requests: the kernel's ATA layer
    routeSCSI = 1, // SG_IO with any CDB, SAT included: disks of the SCSI layer
    routeNVMe = 2, // the NVMe admin command ioctl
};

// What sysfs tells about the device behind an open descriptor: where it sits,
// whether it is a volume, and which pass-through requests its driver can take
// at all. A request that cannot reach the device is not sent, so that no
// drive waits out a command it cannot take. A node sysfs does not know
// (an image file, a tree without it) is sent everything.
class DeviceTransport
{
public:
    DeviceTransport() = default;

    // -errno when the status is not a device node or its number has no
    // sysfs entry; the transport then stays unknown.
    int read(const Platform::SysRoot& root, const struct stat& status);

    bool isKnown() const { return FKnown; }
    // A partition, or a device-mapper or software RAID device.
    bool isVolume() const;
    // Whether requests of this kind reach the device.
    bool reaches(ERoute route) const;

    const std::string& getSysPath() const { return FSysPath; }
    const std::string& getName() const { return FName; }
    // See Platform::busTokenOf; empty for a device on none of those buses.
    const std::string& getBusToken() const { return FBusToken; }
    // The SCSI peripheral device type, -1 for a device outside the SCSI layer.
    int32_t getSCSIType() const { return FSCSIType; }
    // Direct-access kinds: disks, optical memory, reduced block commands.
    // Devices outside the SCSI layer count as disks.
    bool isDiskKind() const;

    void describe(ObjectDescriber& d) const;

private:
    bool FKnown = false;
    std::string FSysPath;
    std::string FName;
    std::string FBusToken;
    bool FPartition = false;
    int32_t FSCSIType = -1;
};

const char* routeName(ERoute route);

} // namespace DevOp
