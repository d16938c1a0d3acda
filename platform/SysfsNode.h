#pragma once

#include <string>
#include <vector>

namespace Platform
{

class SysRoot;

// The transport a device hangs on, from its sysfs device path and kernel
// name: first match in this order anywhere up the path: "usb", "nvme", "ata"
// (libata), "firewire", "scsi" (other SCSI hosts), "virtio", "mmc"; "loop"
// for loop devices; empty otherwise.
std::string busTokenOf(const std::string& sysPath, const std::string& name);

// The non-empty "/"-separated parts of a sysfs path, in order.
std::vector<std::string> pathComponents(const std::string& path);

// Whether a sysfs name is the prefix followed by digits only ("usb3", "nvme0").
bool isPrefixAndNumber(const std::string& text, const std::string& prefix);

// Whether a block device's kernel name is that of a device-mapper ("dm-0")
// or software RAID ("md127") device: a volume made of other block devices.
bool isMappedBlockName(const std::string& name);

// The sysfs device path of a device node number ("/devices/pci.../block/sda"),
// found through /dev/block/MAJ:MIN (or /dev/char/MAJ:MIN). -errno when the
// number has no entry.
int sysPathOfDeviceNumber(const SysRoot& root, bool blockDevice, unsigned major, unsigned minor,
                          std::string& sysPath);

// The serial text of a unit serial number page (VPD page 0x80) as the kernel
// keeps it in `vpd_pg80`: the page length's bytes after the 4-byte header,
// up to the first NUL and trimmed of blanks. Empty for anything that is not
// that page.
std::string unitSerialOfVPDPage(const std::string& page);

// What the kernel's SCSI layer shows of a device (INQUIRY and its unit
// serial number page), each text up to its first NUL and trimmed.
struct SCSIIdentity
{
    std::string FVendor;
    std::string FModel;
    std::string FRevision;
    std::string FSerial;
};

// The identity of the SCSI device in a sysfs folder ("/devices/.../0:0:0:0"):
// vendor, model, rev and vpd_pg80. The result of reading the model, which
// every SCSI device has; the other texts stay empty where they are missing.
int readSCSIIdentity(const SysRoot& root, const std::string& deviceFolder, SCSIIdentity& identity);

} // namespace Platform
