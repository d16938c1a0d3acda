#include "devices/Linux/BusType.h"

#include "devices/Linux/NodeClassifier.h"
#include "platform/SysRoot.h"

#include <vector>

namespace Devices::Linux
{

namespace
{

// "ata3" but not "ata_port" or "ata".
bool isAtaPort(const std::string& component)
{
    return component.size() > 3 && component.compare(0, 3, "ata") == 0 &&
           component.find_first_not_of("0123456789", 3) == std::string::npos;
}

// The folder of the libata port on the path, empty when there is none.
std::string ataPortOf(const std::string& sysPath)
{
    size_t begin = 0;
    while (begin < sysPath.size())
    {
        const size_t slash = sysPath.find('/', begin);
        const size_t end = slash == std::string::npos ? sysPath.size() : slash;
        if (isAtaPort(sysPath.substr(begin, end - begin)))
            return sysPath.substr(0, end);
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    return {};
}

// The kernel writes "<unknown>" for a link without a SATA speed.
bool reportsSpeed(const Platform::SysRoot& root, const std::string& path)
{
    std::string speed;
    return root.readAttribute(path, speed) == 0 && !speed.empty() && speed[0] >= '0' && speed[0] <= '9';
}

} // namespace

EBusType busTypeOf(const std::string& busToken, const std::string& name, bool sataLink)
{
    if (busToken == "usb")
        return btUSB;
    if (busToken == "nvme")
        return btNVME;
    if (busToken == "ata")
        return sataLink ? btSATA : btATAPI;
    if (busToken == "firewire")
        return btFireWire;
    if (busToken == "scsi")
        return btSCSI;
    if (isFloppyName(name))
        return btFloppy;
    if (busToken == "loop" || isLoopName(name))
        return btLoopback;
    return btOther;
}

bool hasSataLink(const Platform::SysRoot& root, const std::string& sysPath)
{
    const std::string port = ataPortOf(sysPath);
    if (port.empty())
        return false;
    std::vector<std::string> entries;
    root.listDirectory(port, entries);
    for (const std::string& entry : entries)
    {
        if (entry.compare(0, 4, "link") != 0)
            continue;
        // The link's attributes live in its transport class device below it.
        const std::string link = port + "/" + entry;
        if (reportsSpeed(root, link + "/ata_link/" + entry + "/sata_spd") || reportsSpeed(root, link + "/sata_spd"))
            return true;
    }
    return false;
}

} // namespace Devices::Linux
