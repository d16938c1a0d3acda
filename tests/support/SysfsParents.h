#pragma once

#include <string>

// The device folders disks and drives hang from in sysfs, as the kernel lays
// them out on a typical PC (paths below /sys). Tests that build a machine
// take their parents from here, so that one path means the same device in
// every test.
namespace TestSupport::SysfsParents
{

// Port N (from 1) of the SATA controller, and the SCSI device of the disk or
// drive on it: ".../ata1" and ".../ata1/host0/target0:0:0/0:0:0:0".
std::string sataPort(int port);
std::string sataDevice(int port);

// Port 3 of the parallel ATA controller and the disk on it (host 2).
std::string pataPort();
std::string pataDevice();

// The USB root hub, a mass storage device on its first port, and the SCSI
// device of that device's disk (host 6).
std::string usbRootHub();
std::string usbDevice();
std::string usbDisk();

// NVMe controller N ("nvme0") behind a PCIe root port.
std::string nvmeController(int number);

// Virtio block device N in PCI slot N + 3, as a virtual machine numbers them.
std::string virtioDevice(int number);

// A disk on a SCSI host adapter (host 3, target 1).
std::string scsiDisk();
// A disk in a FireWire enclosure (host 9).
std::string firewireDisk();
// An SD card in the card slot of a board's SoC.
std::string mmcCard();
// The PC's floppy controller.
std::string floppyDrive();

} // namespace TestSupport::SysfsParents
