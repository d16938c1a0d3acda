#pragma once

#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// Who made a disk or drive, as the kernel learnt it when the device came:
// trimmed texts, empty when the transport does not tell.
struct HardwareStrings
{
    std::string FVendor;
    std::string FModel;
    std::string FSerial;
    std::string FRevision;
};

// The texts of a whole disk by its transport (the bus token of its ancestry):
// - NVMe: the controller's (or subsystem's) model, serial and firmware_rev;
// - virtio: only the disk's serial;
// - MMC and SD cards: the card's name, serial and fwrev;
// - every other (SCSI disks on any transport, optical drives): the SCSI
//   device's vendor, model and rev, and the unit serial number page; a USB
//   disk without one has the USB device's serial number.
HardwareStrings readHardwareStrings(const Platform::SysRoot& root, const std::string& diskSysPath,
                                   const std::string& busToken);

// A serial number trimmed of blanks, tabs and NULs; empty when two or more of
// its characters are control characters or not ASCII (binary garbage).
std::string cleanSerial(const std::string& text);

} // namespace Devices::Linux
