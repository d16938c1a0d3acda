#pragma once

#include <cstdint>
#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

struct BlockNode;

// What the sysfs ancestry of a whole disk tells about how it is attached.
struct NodeAncestry
{
    // The transport, first match in this order anywhere up the path: "usb",
    // "nvme", "ata" (libata), "firewire", "scsi" (other SCSI hosts), "virtio",
    // "mmc"; "loop" for loop devices; empty otherwise.
    std::string FBusToken;
    std::string FDriver;   // the name of the driver bound to the disk's device
    std::string FParentID; // sysfs path of the device the disk belongs to
    // The SCSI host number or NVMe controller number, low 8 bits; 0 otherwise.
    int32_t FParentAddress = 0;
    uint16_t FUSBVendorID = 0;
    uint16_t FUSBProductID = 0;
};

NodeAncestry readAncestry(const Platform::SysRoot& root, const BlockNode& disk);

// The folder of the nearest USB device above a sysfs device path (the one
// with a vendor and a product id), empty when there is none.
std::string usbDeviceOf(const Platform::SysRoot& root, const std::string& sysPath);

// The bus token of a sysfs device path and kernel name (see FBusToken).
std::string busTokenOf(const std::string& sysPath, const std::string& name);

} // namespace Devices::Linux
