#include "tests/support/FakeSysfs.h"

#include "tests/support/DeviceFixtures.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace TestSupport
{

FakeSysfs::FakeSysfs(std::string root) : FRoot(std::move(root))
{
    fs::create_directories(FRoot + "/sys/block");
    fs::create_directories(FRoot + "/sys/dev/block");
    fs::create_directories(FRoot + "/dev");
    setMountTable("");
}

FakeSysfs& FakeSysfs::setFile(const std::string& path, const std::string& content)
{
    const fs::path file = FRoot + path;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return *this;
}

FakeSysfs& FakeSysfs::setMountTable(const std::string& text)
{
    return setFile("/proc/self/mountinfo", text);
}

FakeSysfs& FakeSysfs::link(const std::string& linkPath, const std::string& target)
{
    const fs::path where = FRoot + linkPath;
    fs::create_directories(where.parent_path());
    if (!fs::exists(FRoot + target))
        fs::create_directories(FRoot + target);
    fs::create_symlink(fs::relative(FRoot + target, where.parent_path()), where);
    return *this;
}

FakeSysfs& FakeSysfs::scsiStrings(const std::string& parent, const std::string& vendor, const std::string& model,
                                  const std::string& revision)
{
    return setFile("/sys" + parent + "/vendor", vendor + "\n")
        .setFile("/sys" + parent + "/model", model + "\n")
        .setFile("/sys" + parent + "/rev", revision + "\n");
}

FakeSysfs& FakeSysfs::libataIdentifyCopy(const std::string& port, int number, const std::vector<uint8_t>& identify,
                                         const std::string& kind)
{
    const std::string name = "dev" + std::to_string(number) + ".0";
    const std::string folder = "/sys" + port + "/link" + std::to_string(number) + "/" + name + "/ata_device/" + name;
    return setFile(folder + "/id", identifyWordsText(identify))
        .setFile(folder + "/class", kind + "\n")
        .link("/sys/class/ata_device/" + name, folder);
}

void FakeSysfs::makeNode(const std::string& name, uint64_t bytes)
{
    const fs::path node = nodeOf(name);
    fs::create_directories(node.parent_path());
    std::ofstream(node, std::ios::binary | std::ios::trunc).flush();
    fs::resize_file(node, bytes);
}

void FakeSysfs::writeBlockAttributes(const std::string& folder, const std::string& name, uint32_t major,
                                     uint32_t minor, uint64_t sectors, const char* devType, bool withUevent)
{
    const std::string number = std::to_string(major) + ":" + std::to_string(minor);
    setFile(folder + "/dev", number + "\n");
    setFile(folder + "/size", std::to_string(sectors) + "\n");
    setFile(folder + "/ro", "0\n");
    if (withUevent)
        setFile(folder + "/uevent", "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(minor) +
                                        "\nDEVNAME=" + name + "\nDEVTYPE=" + devType + "\n");
    link("/sys/dev/block/" + number, folder);
}

FakeSysfs& FakeSysfs::addDisk(const Disk& disk)
{
    const std::string parent = disk.parent.empty() ? std::string("/devices/virtual") : disk.parent;
    const std::string folder = "/sys" + parent + "/block/" + disk.name;
    writeBlockAttributes(folder, disk.name, disk.major, disk.minor, disk.sectors, "disk", disk.withUevent);
    setFile(folder + "/removable", disk.removable ? "1\n" : "0\n");
    setFile(folder + "/hidden", disk.hidden ? "1\n" : "0\n");
    setFile(folder + "/ro", disk.readOnly ? "1\n" : "0\n");
    setFile(folder + "/queue/logical_block_size", std::to_string(disk.logicalBlockSize) + "\n");
    if (!disk.parent.empty())
        link(folder + "/device", "/sys" + disk.parent);
    link("/sys/block/" + disk.name, folder);
    if (disk.withNode)
        makeNode(disk.name, disk.sectors * 512);
    return *this;
}

FakeSysfs& FakeSysfs::addPartition(const std::string& disk, const std::string& name, int32_t number, uint32_t major,
                                   uint32_t minor, uint64_t start, uint64_t sectors, bool withNode)
{
    const std::string folder = "/sys" + sysPathOf(disk) + "/" + name;
    writeBlockAttributes(folder, name, major, minor, sectors, "partition", true);
    setFile(folder + "/partition", std::to_string(number) + "\n");
    setFile(folder + "/start", std::to_string(start) + "\n");
    if (withNode)
        makeNode(name, sectors * 512);
    return *this;
}

FakeSysfs& FakeSysfs::addSlave(const std::string& upper, const std::string& below)
{
    link("/sys" + sysPathOf(upper) + "/slaves/" + below, "/sys" + sysPathOf(below));
    return *this;
}

namespace
{

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

FakeSysfs& FakeSysfs::mirrorBlockDevice(const std::string& name)
{
    const fs::path real = fs::canonical("/sys/class/block/" + name);
    const std::string sysPath = (fs::path("/") / fs::relative(real, "/sys")).string();
    auto copy = [&](const fs::path& from, const std::string& to, std::initializer_list<const char*> attributes) {
        for (const char* attribute : attributes)
            if (fs::exists(from / attribute))
                setFile("/sys" + to + "/" + attribute, readWhole(from / attribute));
    };
    auto mirrorNode = [&](const fs::path& from, const std::string& to) {
        const std::string number = readWhole(from / "dev");
        link("/sys/dev/block/" + number.substr(0, number.find('\n')), "/sys" + to);
        const fs::path node = nodeOf(from.filename().string());
        fs::create_directories(node.parent_path());
        fs::create_symlink("/dev/" + from.filename().string(), node);
    };
    copy(real, sysPath, {"dev", "uevent", "size", "ro", "removable", "hidden", "queue/logical_block_size"});
    mirrorNode(real, sysPath);
    for (const auto& entry : fs::directory_iterator(real))
    {
        if (!fs::exists(entry.path() / "partition"))
            continue;
        const std::string partition = sysPath + "/" + entry.path().filename().string();
        copy(entry.path(), partition, {"dev", "uevent", "size", "ro", "start", "partition"});
        mirrorNode(entry.path(), partition);
    }
    link("/sys/block/" + name, "/sys" + sysPath);
    return *this;
}

FakeSysfs& FakeSysfs::mirrorMountTable()
{
    return setMountTable(readWhole("/proc/self/mountinfo"));
}

std::string FakeSysfs::sysPathOf(const std::string& name) const
{
    // A partition's folder lies inside its disk's: look for it below every disk.
    for (const auto& entry : fs::directory_iterator(FRoot + "/sys/block"))
    {
        const fs::path disk = fs::canonical(entry.path());
        const fs::path sys = fs::canonical(FRoot + "/sys");
        if (entry.path().filename() == name)
            return "/" + fs::relative(disk, sys).string();
        if (fs::exists(disk / name / "partition"))
            return "/" + fs::relative(disk / name, sys).string();
    }
    throw std::runtime_error("no block device " + name);
}

FakeSysfs::Disk disk(const std::string& name, const std::string& parent, uint32_t major, uint32_t minor,
                     uint64_t sectors)
{
    FakeSysfs::Disk made;
    made.name = name;
    made.parent = parent;
    made.major = major;
    made.minor = minor;
    made.sectors = sectors;
    return made;
}

std::string unitSerialPage(const std::string& serial)
{
    std::string page("\x00\x80\x00", 3);
    page += static_cast<char>(serial.size());
    return page + serial;
}

} // namespace TestSupport
