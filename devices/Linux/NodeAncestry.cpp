#include "devices/Linux/NodeAncestry.h"

#include "core/Paths.h"
#include "devices/Linux/BlockTopology.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"

#include <cstdlib>
#include <vector>

namespace Devices::Linux
{

namespace
{

// The leading number of a SCSI address "H:C:T:L", -1 for any other text.
int32_t scsiHostOf(const std::string& address)
{
    if (address.empty() || address.find_first_not_of("0123456789:") != std::string::npos)
        return -1;
    size_t colons = 0;
    for (char c : address)
        colons += c == ':';
    if (colons != 3)
        return -1;
    return static_cast<int32_t>(std::strtol(address.c_str(), nullptr, 10));
}

bool readHexId(const Platform::SysRoot& root, const std::string& path, uint16_t& value)
{
    std::string text;
    if (root.readAttribute(path, text) < 0 || text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

} // namespace

std::string busTokenOf(const std::string& sysPath, const std::string& name)
{
    return Platform::busTokenOf(sysPath, name);
}

std::string usbDeviceOf(const Platform::SysRoot& root, const std::string& sysPath)
{
    std::string folder = sysPath;
    for (;;)
    {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return {};
        folder.resize(slash);
        uint16_t vendor = 0;
        uint16_t product = 0;
        if (readHexId(root, folder + "/idVendor", vendor) && readHexId(root, folder + "/idProduct", product))
            return folder;
    }
}

NodeAncestry readAncestry(const Platform::SysRoot& root, const BlockNode& disk)
{
    NodeAncestry ancestry;
    ancestry.FBusToken = busTokenOf(disk.FSysPath, disk.FName);

    std::string device;
    if (root.resolve(disk.FSysPath + "/device", device) == 0)
    {
        ancestry.FParentID = device;
        std::string driver;
        if (root.resolve(device + "/driver", driver) == 0)
            ancestry.FDriver = Files::fileName(driver);
        if (const int32_t host = scsiHostOf(Files::fileName(device)); host >= 0)
            ancestry.FParentAddress = host & 0xFF;
    }
    if (ancestry.FParentAddress == 0)
        for (const std::string& component : Platform::pathComponents(disk.FSysPath))
            if (Platform::isPrefixAndNumber(component, "nvme"))
                ancestry.FParentAddress = static_cast<int32_t>(std::strtol(component.c_str() + 4, nullptr, 10)) & 0xFF;

    // Only a disk on USB has a USB device above it to look for.
    if (const std::string usbDevice = ancestry.FBusToken == "usb" ? usbDeviceOf(root, disk.FSysPath) : std::string();
        !usbDevice.empty())
    {
        readHexId(root, usbDevice + "/idVendor", ancestry.FUSBVendorID);
        readHexId(root, usbDevice + "/idProduct", ancestry.FUSBProductID);
    }
    return ancestry;
}

} // namespace Devices::Linux
