#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ObjectDescriber;

namespace Platform
{

// Where the kernel's view of the machine is read: the sysfs tree, the device
// nodes and the mount table. A prefix moves all three into a folder (a saved
// machine snapshot or a tree built by a test), as util-linux's --sysroot does,
// so the same discovery code runs on the machine and on a copy of it.
//
// Paths inside sysfs are given from the sysfs root with a leading "/"
// ("/block/sda/size"); failures return -errno and never log, the callers
// decide what a missing attribute means.
//
// Nothing read through a root lies outside its sysfs folder: a path, or a
// link on the way, that climbs above it or starts at "/" fails with -EXDEV,
// so a damaged or hostile tree cannot lead reads elsewhere.
class SysRoot
{
public:
    // The running machine: /sys, /dev and /proc/self/mountinfo.
    SysRoot();
    // prefix + "/sys", prefix + "/dev", prefix + "/proc/self/mountinfo".
    explicit SysRoot(const std::string& prefix);

    const std::string& prefix() const { return FPrefix; }
    const std::string& devDir() const { return FDevDir; }
    const std::string& mountTablePath() const { return FMountTable; }

    // The real path of a sysfs path.
    std::string sysPath(const std::string& path) const { return FSysDir + path; }
    // Whether a device name stays inside the device folder: not empty, not
    // absolute, no ".." component. A saved tree's uevent can say anything.
    static bool isDeviceName(const std::string& devName);
    // The node of a device name as the kernel gives it in DEVNAME ("sda",
    // "mapper/x"); the empty text for a name that is no device name.
    std::string devPath(const std::string& devName) const;
    // A node path as the running system writes it ("/dev/sdc1", from the mount
    // table) moved under the prefix, the empty text when the rest is no device
    // name ("/dev/../etc/x"); other texts unchanged.
    std::string nodePathOf(const std::string& systemPath) const;

    bool exists(const std::string& path) const;
    // The attribute's text without the blanks and line ends around it.
    int readAttribute(const std::string& path, std::string& value) const;
    // A decimal attribute.
    int readNumber(const std::string& path, uint64_t& value) const;
    // A binary attribute (a VPD page, a descriptor) byte for byte.
    int readBytes(const std::string& path, std::string& bytes) const;
    // The names in a sysfs folder, sorted by bytes, without "." and "..".
    int listDirectory(const std::string& path, std::vector<std::string>& names) const;
    // The sysfs path that a path leads to after following every link on the
    // way ("/block/sda" -> "/devices/pci0000:00/.../block/sda").
    // A path that leaves the sysfs tree fails with -EXDEV.
    int resolve(const std::string& path, std::string& resolved) const;

    // The whole mount table text.
    int readMountTable(std::string& text) const;

    void describe(ObjectDescriber& d) const;

private:
    class Folder; // the sysfs folder, opened once for all copies of a root

    // A descriptor of the path opened inside the sysfs folder, or -errno.
    int openInside(const std::string& path, int flags) const;
    int openChecked(int folder, const std::string& relative, int flags) const;

    std::string FPrefix;
    std::string FSysDir;
    std::string FDevDir;
    std::string FMountTable;
    std::shared_ptr<Folder> FFolder;
};

// The root of the running machine for the code that checks it just before
// acting on it (the mount table read afresh before a device is written): the
// system's unless a replacement is installed, so that a test can show what
// an unreadable table does without taking the machine's away.
const SysRoot& systemRoot();

// Puts `replacement` in place for the whole process (null puts the system's
// back) and returns what was installed before, null for the system's. The
// caller keeps ownership.
const SysRoot* installSystemRoot(const SysRoot* replacement);

// Installs a replacement for the life of the object and restores the previous
// one afterwards.
class ScopedSystemRoot
{
public:
    explicit ScopedSystemRoot(const SysRoot& replacement) : FPrevious(installSystemRoot(&replacement)) {}
    ~ScopedSystemRoot() { installSystemRoot(FPrevious); }
    ScopedSystemRoot(const ScopedSystemRoot&) = delete;
    ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;

private:
    const SysRoot* FPrevious;
};

} // namespace Platform
