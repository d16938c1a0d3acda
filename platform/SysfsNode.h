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

// The sysfs device path of a device node number ("/devices/pci.../block/sda"),
// found through /dev/block/MAJ:MIN (or /dev/char/MAJ:MIN). -errno when the
// number has no entry.
int sysPathOfDeviceNumber(const SysRoot& root, bool blockDevice, unsigned major, unsigned minor,
                          std::string& sysPath);

// The serial text of a unit serial number page (VPD page 0x80) as the kernel
// keeps it in `vpd_pg80`: the page length's bytes after the 4-byte header,
// trimmed of blanks and NULs. Empty for anything that is not that page.
std::string unitSerialOfVPDPage(const std::string& page);

} // namespace Platform
