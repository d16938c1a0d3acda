#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{

// Builds a machine's sysfs, /dev and mount table in a folder, shaped as the
// kernel shows them: device folders under /sys/devices, relative links from
// /sys/block and /sys/dev/block, attribute files, and regular files standing
// in for the device nodes.
class FakeSysfs
{
public:
    struct Disk
    {
        std::string name;   // "sda"
        std::string parent; // the device folder: "/devices/pci0000:00/.../0:0:0:0"; empty for virtual disks
        uint32_t major = 8;
        uint32_t minor = 0;
        uint64_t sectors = 0; // 512-byte units
        uint32_t logicalBlockSize = 512;
        bool removable = false;
        bool hidden = false;
        bool readOnly = false;
        bool withUevent = true;
        bool withNode = true; // a (sparse) file in /dev
    };

    explicit FakeSysfs(std::string root);

    const std::string& root() const { return FRoot; }

    // The disk's folder is <parent>/block/<name> (or /devices/virtual/block/<name>).
    FakeSysfs& addDisk(const Disk& disk);
    FakeSysfs& addPartition(const std::string& disk, const std::string& name, int32_t number, uint32_t major,
                            uint32_t minor, uint64_t start, uint64_t sectors, bool withNode = true);
    // slaves/<below> of a dm or md disk, linked to the device below.
    FakeSysfs& addSlave(const std::string& upper, const std::string& below);
    // Any file below the root ("/sys/devices/.../type"), folders made on the way.
    FakeSysfs& setFile(const std::string& path, const std::string& content);
    FakeSysfs& setMountTable(const std::string& text);
    // A relative link at linkPath to target, both below the root.
    FakeSysfs& link(const std::string& linkPath, const std::string& target);

    // What the kernel's SCSI layer shows of the device at a disk's parent:
    // vendor, model and revision as given (the kernel pads them to 8, 16 and
    // 4 characters).
    FakeSysfs& scsiStrings(const std::string& parent, const std::string& vendor, const std::string& model,
                           const std::string& revision);
    // The copy of IDENTIFY data the kernel's ATA layer keeps for the drive on
    // port N (its device "devN.0" below the port), in ata_device/devN.0/id,
    // with its class ("ata", "atapi") and the link in /sys/class/ata_device.
    FakeSysfs& libataIdentifyCopy(const std::string& port, int number, const std::vector<uint8_t>& identify,
                                  const std::string& kind = "ata");

    // Copies what discovery reads of a block device of the running system
    // (a loop device a test attached) with its partitions into the tree, at
    // the same sysfs path; its nodes become links to the real ones. A rescan
    // of the tree then sees that device and nothing else of the machine.
    FakeSysfs& mirrorBlockDevice(const std::string& name);
    // The running system's mount table.
    FakeSysfs& mirrorMountTable();

    // The sysfs device path of a block device ("/devices/.../block/sda/sda1").
    std::string sysPathOf(const std::string& name) const;
    // The stand-in node of a block device: <root>/dev/<name>.
    std::string nodeOf(const std::string& name) const { return FRoot + "/dev/" + name; }

private:
    void makeNode(const std::string& name, uint64_t bytes);
    void writeBlockAttributes(const std::string& folder, const std::string& name, uint32_t major, uint32_t minor,
                              uint64_t sectors, const char* devType, bool withUevent);

    std::string FRoot;
};

// A disk's description with the fields most tests set; the rest keep their defaults.
FakeSysfs::Disk disk(const std::string& name, const std::string& parent, uint32_t major, uint32_t minor,
                     uint64_t sectors);

// The number device sections name a disk by: (major << 20) | minor.
constexpr int32_t diskNumber(uint32_t major, uint32_t minor)
{
    return static_cast<int32_t>((major << 20) | minor);
}

// A unit serial number page (VPD page 80h) as the kernel keeps it in
// vpd_pg80: the header, then the text.
std::string unitSerialPage(const std::string& serial);

} // namespace TestSupport
