#pragma once

#include <cstdint>
#include <string>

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

} // namespace TestSupport
