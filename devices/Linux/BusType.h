#pragma once

#include "devices/DeviceTypes.h"

#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// The bus type of a disk or drive from the transport its ancestry shows
// (the bus token: "usb", "nvme", "ata", "firewire", "scsi", "loop" ...) and
// its kernel name: a libata device is SATA when its link reports a speed and
// ATAPI (parallel ATA) otherwise, fd* is a floppy, and transports without a
// type of their own (virtio, mmc, unknown) are btOther.
EBusType busTypeOf(const std::string& busToken, const std::string& name, bool sataLink);

// Whether the libata port that a sysfs device path runs through has a link
// that reports a SATA speed ("6.0 Gbps"); parallel ATA links report none.
bool hasSataLink(const Platform::SysRoot& root, const std::string& sysPath);

} // namespace Devices::Linux
