#include "devices/Linux/HardwareStrings.h"

#include "core/StringUtils.h"
#include "devices/Linux/NodeAncestry.h"
#include "platform/SysRoot.h"
#include "platform/SysfsNode.h"

#include <algorithm>

namespace Devices::Linux
{

namespace
{

std::string readText(const Platform::SysRoot& root, const std::string& path)
{
    std::string text;
    root.readAttribute(path, text);
    return Utils::driveText(text);
}

} // namespace

std::string cleanSerial(const std::string& text)
{
    const std::string serial = Utils::trimWhitespace(text);
    const auto unprintable = std::count_if(serial.begin(), serial.end(),
                                           [](char c) { return static_cast<signed char>(c) < 32; });
    return unprintable >= 2 ? std::string() : serial;
}

HardwareStrings readHardwareStrings(const Platform::SysRoot& root, const std::string& diskSysPath,
                                    const std::string& busToken)
{
    HardwareStrings strings;
    const std::string device = diskSysPath + "/device";
    if (busToken == "nvme")
    {
        strings.FModel = readText(root, device + "/model");
        strings.FSerial = cleanSerial(readText(root, device + "/serial"));
        strings.FRevision = readText(root, device + "/firmware_rev");
        return strings;
    }
    if (busToken == "virtio")
    {
        strings.FSerial = cleanSerial(readText(root, diskSysPath + "/serial"));
        return strings;
    }
    if (busToken == "mmc")
    {
        strings.FModel = readText(root, device + "/name");
        strings.FSerial = cleanSerial(readText(root, device + "/serial"));
        strings.FRevision = readText(root, device + "/fwrev");
        return strings;
    }
    if (busToken == "loop" || busToken.empty())
        return strings;
    Platform::SCSIIdentity identity;
    Platform::readSCSIIdentity(root, device, identity);
    strings.FVendor = identity.FVendor;
    strings.FModel = identity.FModel;
    strings.FRevision = identity.FRevision;
    strings.FSerial = cleanSerial(identity.FSerial);
    if (strings.FSerial.empty() && busToken == "usb")
        if (const std::string usbDevice = usbDeviceOf(root, diskSysPath); !usbDevice.empty())
            strings.FSerial = cleanSerial(readText(root, usbDevice + "/serial"));
    return strings;
}

} // namespace Devices::Linux
