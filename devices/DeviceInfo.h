#pragma once

#include "devices/DeviceInterfaceClass.h"
#include "devices/DeviceSection.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Devices
{

// What the system knows of one device node, gathered once when the node is
// enumerated. A plain record: copies are independent.
//
// On Linux the instance id is the node's sysfs device path, then "@" and
// its disk's sequence number where the kernel has one
// ("/devices/pci0000:00/.../block/sda@12"), the interface paths are its device
// node ("/dev/sda"), the enumerator is the bus token of its ancestry ("usb",
// "nvme", "ata", "scsi", ...) and the class its kernel device type ("disk",
// "partition"). The driver key's date, provider and version have no
// counterpart and stay empty.
struct DeviceInfo
{
    EInterfaceClass FGUID = icDisk; // the class the node was enumerated under
    std::string FInstanceID;
    // Where the node's attributes are read: the instance id without the
    // disk sequence.
    std::string FSysPath;
    std::string FPhysicalDeviceObjectName; // the kernel's name of the node ("sda1")
    std::string FEnumeratorName;
    std::string FClass;
    std::string FDriverName;
    std::string FDriverDate;
    std::string FProvider;
    std::string FDriverVersion;
    std::set<std::string> FVolumeDIPaths; // volume and hidden volume classes
    std::set<std::string> FDiskDIPaths;
    std::set<std::string> FCDROMDIPaths;
    std::set<std::string> FWriteOnceDiskDIPaths;
    std::set<std::string> FFloppyDIPaths;
    std::vector<DeviceSection> FSections;
    int32_t FParentAddress = 0;
    std::string FParentID;
    // "MAJ:MIN" of the node: the volume name that mount points are found by.
    std::string FVolumeName;
    // Of the USB device the node hangs from; 0 when there is none.
    uint16_t FUSBVendorID = 0;
    uint16_t FUSBProductID = 0;

    // The path set of a class (volume and hidden volume share one).
    std::set<std::string>& pathsOf(EInterfaceClass interfaceClass);
    const std::set<std::string>& pathsOf(EInterfaceClass interfaceClass) const;
    // The first path of the first class that has one, in the order disk,
    // CD-ROM, write-once disk, floppy, volume; empty when there is none.
    std::string pathToExamine() const;

    void describe(ObjectDescriber& d) const;
};

} // namespace Devices
