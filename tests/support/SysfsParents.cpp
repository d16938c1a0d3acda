#include "tests/support/SysfsParents.h"

#include <cstdio>

namespace TestSupport::SysfsParents
{

namespace
{
// A device below the PC's PCI root ("0000:00:1f.2/ata1").
std::string pci(const std::string& path)
{
    return "/devices/pci0000:00/" + path;
}
} // namespace

std::string sataPort(int port)
{
    return pci("0000:00:1f.2/ata" + std::to_string(port));
}

std::string sataDevice(int port)
{
    const std::string host = std::to_string(port - 1);
    return sataPort(port) + "/host" + host + "/target" + host + ":0:0/" + host + ":0:0:0";
}

std::string pataPort()
{
    return pci("0000:00:1f.1/ata3");
}

std::string pataDevice()
{
    return pataPort() + "/host2/target2:0:0/2:0:0:0";
}

std::string usbRootHub()
{
    return pci("0000:00:14.0/usb2");
}

std::string usbDevice()
{
    return usbRootHub() + "/2-1";
}

std::string usbDisk()
{
    return usbDevice() + "/2-1:1.0/host6/target6:0:0/6:0:0:0";
}

std::string nvmeController(int number)
{
    return pci("0000:00:1d.0/0000:3d:00.0/nvme/nvme" + std::to_string(number));
}

std::string virtioDevice(int number)
{
    char slot[16];
    std::snprintf(slot, sizeof slot, "%02x", number + 3);
    return pci("0000:00:" + std::string(slot) + ".0/virtio" + std::to_string(number));
}

std::string scsiDisk()
{
    return pci("0000:00:10.0/host3/target3:0:1/3:0:1:0");
}

std::string firewireDisk()
{
    return pci("0000:00:1e.0/fw1/fw1.0/host9/target9:0:0/9:0:0:0");
}

std::string mmcCard()
{
    return "/devices/platform/soc/fe340000.mmc/mmc_host/mmc0/mmc0:0001";
}

std::string floppyDrive()
{
    return "/devices/platform/floppy.0";
}

} // namespace TestSupport::SysfsParents
