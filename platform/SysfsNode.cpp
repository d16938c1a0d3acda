#include "platform/SysfsNode.h"

#include "core/StringUtils.h"
#include "platform/SysRoot.h"

#include <algorithm>
#include <vector>

namespace Platform
{

std::vector<std::string> pathComponents(const std::string& path)
{
    std::vector<std::string> components;
    size_t begin = 0;
    while (begin <= path.size())
    {
        const size_t slash = path.find('/', begin);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > begin)
            components.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    return components;
}

bool isPrefixAndNumber(const std::string& text, const std::string& prefix)
{
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
           text.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

namespace
{

bool hasComponent(const std::vector<std::string>& components, const std::string& prefix)
{
    return std::any_of(components.begin(), components.end(),
                       [&](const std::string& component) { return isPrefixAndNumber(component, prefix); });
}

} // namespace

std::string busTokenOf(const std::string& sysPath, const std::string& name)
{
    const std::vector<std::string> components = pathComponents(sysPath);
    if (hasComponent(components, "usb"))
        return "usb";
    if (hasComponent(components, "nvme") || hasComponent(components, "nvme-subsys"))
        return "nvme";
    if (hasComponent(components, "ata"))
        return "ata";
    if (hasComponent(components, "fw"))
        return "firewire";
    if (hasComponent(components, "host"))
        return "scsi";
    if (hasComponent(components, "virtio"))
        return "virtio";
    if (hasComponent(components, "mmc"))
        return "mmc";
    if (isPrefixAndNumber(name, "loop"))
        return "loop";
    return {};
}

bool isMappedBlockName(const std::string& name)
{
    return isPrefixAndNumber(name, "dm-") || isPrefixAndNumber(name, "md");
}

int sysPathOfDeviceNumber(const SysRoot& root, bool blockDevice, unsigned major, unsigned minor,
                          std::string& sysPath)
{
    const std::string link = std::string(blockDevice ? "/dev/block/" : "/dev/char/") + std::to_string(major) + ":" +
                             std::to_string(minor);
    return root.resolve(link, sysPath);
}

std::string unitSerialOfVPDPage(const std::string& page)
{
    constexpr size_t headerSize = 4;
    constexpr unsigned char unitSerialPage = 0x80;
    if (page.size() < headerSize || static_cast<unsigned char>(page[1]) != unitSerialPage)
        return {};
    const size_t length = size_t{static_cast<unsigned char>(page[2])} << 8 | static_cast<unsigned char>(page[3]);
    return Utils::driveText(page.substr(headerSize, std::min(length, page.size() - headerSize)));
}

int readSCSIIdentity(const SysRoot& root, const std::string& deviceFolder, SCSIIdentity& identity)
{
    identity = SCSIIdentity();
    const auto readText = [&root, &deviceFolder](const char* name, std::string& text) {
        const int result = root.readAttribute(deviceFolder + "/" + name, text);
        text = Utils::driveText(text);
        return result;
    };
    const int result = readText("model", identity.FModel);
    readText("vendor", identity.FVendor);
    readText("rev", identity.FRevision);
    std::string page;
    if (root.readBytes(deviceFolder + "/vpd_pg80", page) == 0)
        identity.FSerial = unitSerialOfVPDPage(page);
    return result;
}

} // namespace Platform
