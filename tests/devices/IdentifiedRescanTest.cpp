// A rescan of a machine whose drives answer through the device simulator:
// the device list carries what the drives say about themselves where a route
// reaches them, and sysfs's texts everywhere else.

#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/PhysicalDevice.h"

#include "core/StringUtils.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace Devices;
using TestSupport::FakeSysfs;
using TestSupport::SimulatedDevice;
using Bytes = std::vector<uint8_t>;
using Requests = std::vector<std::string>;

namespace
{

const std::string sataPort = "/devices/pci0000:00/0000:00:1f.2/ata1";
const std::string sataDisk = sataPort + "/host0/target0:0:0/0:0:0:0";
const std::string copyPort = "/devices/pci0000:00/0000:00:1f.2/ata2";
const std::string copyDisk = copyPort + "/host1/target1:0:0/1:0:0:0";
const std::string blankPort = "/devices/pci0000:00/0000:00:1f.2/ata3";
const std::string blankDisk = blankPort + "/host2/target2:0:0/2:0:0:0";
const std::string usbDevice = "/devices/pci0000:00/0000:00:14.0/usb2/2-1";
const std::string usbDisk = usbDevice + "/2-1:1.0/host6/target6:0:0/6:0:0:0";
const std::string nvmeController = "/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
const std::string virtioDisk = "/devices/pci0000:00/0000:00:04.0/virtio1";

struct Identity
{
    std::string vendor, model, serial, revision;
    EBusType bus = btUnknown;
    bool operator==(const Identity&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Identity& i)
{
    return out << "'" << i.vendor << "' '" << i.model << "' '" << i.serial << "' '" << i.revision << "' " << i.bus;
}

Identity identityOf(const PhysicalDevice& device)
{
    return {device.getHardwareVendor(), device.getHardwareModel(), device.getHardwareSerial(),
            device.getHardwareRevision(), device.getBusType()};
}

// A unit serial number page as the kernel keeps it: header, then the text.
std::string unitSerialPage(const std::string& serial)
{
    std::string page("\x00\x80\x00", 3);
    page += static_cast<char>(serial.size());
    return page + serial;
}

class IdentifiedRescan : public ::testing::Test
{
protected:
    IdentifiedRescan() : FSys(FDir.path()) {}

    void addDisk(const std::string& name, const std::string& parent, unsigned major, unsigned minor,
                 SimulatedDevice device)
    {
        FakeSysfs::Disk disk;
        disk.name = name;
        disk.parent = parent;
        disk.major = major;
        disk.minor = minor;
        disk.sectors = 1 << 21;
        FSys.addDisk(disk);
        device.major = major;
        device.minor = minor;
        device.sectorSize = 512;
        device.capacity = uint64_t{512} << 21;
        FSim.add(FSys.nodeOf(name), std::move(device));
    }

    // What the kernel's SCSI layer shows of a disk: vendor, model and
    // revision cut to 8, 16 and 4 characters.
    void scsiStrings(const std::string& parent, const std::string& vendor, const std::string& model,
                     const std::string& revision)
    {
        FSys.setFile("/sys" + parent + "/type", "0\n")
            .setFile("/sys" + parent + "/vendor", vendor + "\n")
            .setFile("/sys" + parent + "/model", model + "\n")
            .setFile("/sys" + parent + "/rev", revision + "\n");
    }

    void sataLink(const std::string& port, int number)
    {
        const std::string link = "link" + std::to_string(number);
        FSys.setFile("/sys" + port + "/" + link + "/ata_link/" + link + "/sata_spd", "3.0 Gbps\n");
    }

    // The copy of IDENTIFY data the kernel's ATA layer keeps for port N's drive.
    void kernelCopy(const std::string& port, int number, const Bytes& identify)
    {
        const std::string name = "dev" + std::to_string(number) + ".0";
        const std::string folder = "/sys" + port + "/link" + std::to_string(number) + "/" + name + "/ata_device/" + name;
        FSys.setFile(folder + "/id", TestSupport::identifyWordsText(identify))
            .setFile(folder + "/class", "ata\n")
            .link("/sys/class/ata_device/" + name, folder);
    }

    // The pass-through requests each node received, by node name.
    std::map<std::string, Requests> passThroughByNode() const
    {
        std::map<std::string, Requests> requests;
        for (const TestSupport::ReceivedCommand& command : FSim.received())
            if (TestSupport::isPassThrough(command))
                requests[command.path.substr(command.path.rfind('/') + 1)].push_back(
                    TestSupport::requestNames({command}).front());
        return requests;
    }

    TestSupport::TempDir FDir;
    FakeSysfs FSys;
    TestSupport::DeviceSimulator FSim;
};

} // namespace

TEST_F(IdentifiedRescan, TheDeviceListShowsWhatTheDrivesSay)
{
    // sda: a SATA drive the kernel keeps no IDENTIFY copy for; it is asked.
    const TestSupport::AtaSmartBlob wdc = TestSupport::readAtaSmartBlob("libatasmart_WDC_WD5000AAKS--00TMA0-12.01C01");
    addDisk("sda", sataDisk, 8, 0, SimulatedDevice::libataDisk(wdc));
    scsiStrings(sataDisk, "ATA     ", "WDC WD5000AAKS-0", "1C01");
    sataLink(sataPort, 1);

    // sdb: a drive in a USB enclosure with a SAT bridge, which also reports
    // a serial number for its medium.
    const Bytes samsung = TestSupport::readAtaSmartBlob("libatasmart_SAMSUNG_HD501LJ--CR100-12").identify;
    SimulatedDevice enclosure =
        SimulatedDevice::usbSATBridge(samsung, TestSupport::readHexFixture("scsi/sg3_utils_inhex_inq_standard.hex"));
    enclosure.mediaSerial = {0x12, 0x34, 0xAB, 0x00};
    addDisk("sdb", usbDisk, 8, 16, enclosure);
    scsiStrings(usbDisk, "Generic ", "External Disk   ", "0100");
    FSys.setFile("/sys" + usbDevice + "/idVendor", "152d\n").setFile("/sys" + usbDevice + "/idProduct", "0578\n");

    // sdc: a SATA drive whose IDENTIFY data the kernel's ATA layer keeps:
    // nothing needs to be sent.
    const Bytes intel = TestSupport::readAtaSmartBlob("libatasmart_INTEL_SSDSA2CW120G3--4PC10302").identify;
    addDisk("sdc", copyDisk, 8, 32, SimulatedDevice::libataDisk(intel));
    scsiStrings(copyDisk, "ATA     ", "INTEL SSDSA2CW12", "0302");
    sataLink(copyPort, 2);
    kernelCopy(copyPort, 2, intel);

    // sdd: a drive that answers every route with a blank block.
    addDisk("sdd", blankDisk, 8, 48, SimulatedDevice::libataDisk(Bytes(512, 0)));
    scsiStrings(blankDisk, "ATA     ", "ST3500418AS", "CC38");
    FSys.setFile("/sys" + blankDisk + "/vpd_pg80", unitSerialPage("9VM0ABCD"));
    sataLink(blankPort, 3);
    kernelCopy(blankPort, 3, Bytes(512, 0));

    // nvme0n1: the admin command reaches it; the kernel kept no strings.
    const std::vector<TestSupport::NvmeController> controllers = TestSupport::readNvmeControllers();
    ASSERT_FALSE(controllers.empty());
    const TestSupport::NvmeController& controller = controllers.front();
    addDisk("nvme0n1", nvmeController, 259, 0,
            SimulatedDevice::nvmeNamespace(TestSupport::nvmeIdentifyControllerData(controller)));

    // vda: a virtio disk takes no pass-through request.
    addDisk("vda", virtioDisk, 254, 0, SimulatedDevice::virtioDisk());
    FSys.setFile("/sys" + virtioDisk + "/block/vda/serial", "QM00001\n");

    TestSupport::ScopedLogCapture capture;
    Linux::DeviceManagerImpl manager{Platform::SysRoot(FDir.path())};
    ASSERT_EQ(manager.rescanDevices(), ErrorCodes::resOK);

    const std::map<std::string, Identity> expected = {
        {"sda", {"", "WDC WD5000AAKS-00TMA0", "WD-WCAPW0493929", "12.01C01", btSATA}},
        {"sdb", {"", "SAMSUNG HD501LJ", "S0MUJ1NQ110060", "CR100-12", btUSB}},
        {"sdc", {"", "INTEL SSDSA2CW120G3", "CVPR109301UZ120LGN", "4PC10302", btSATA}},
        // The blank answers change nothing.
        {"sdd", {"ATA", "ST3500418AS", "9VM0ABCD", "CC38", btSATA}},
        {"nvme0n1",
         {"", Utils::trimWhitespace(controller.model), Utils::trimWhitespace(controller.serial),
          Utils::trimWhitespace(controller.firmware), btNVME}},
        {"vda", {"", "", "QM00001", "", btOther}},
    };
    ASSERT_EQ(manager.getPhysicalDeviceCount(), expected.size());
    std::map<std::string, Identity> listed;
    std::map<std::string, std::string> mediaSerials;
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
    {
        const PhysicalDevice& device = *manager.getPhysicalDevice(i);
        const std::string node = device.getUniquePath();
        listed[node.substr(node.rfind('/') + 1)] = identityOf(device);
        if (*device.getMediaSerial())
            mediaSerials[node.substr(node.rfind('/') + 1)] = device.getMediaSerial();
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(mediaSerials, (std::map<std::string, std::string>{{"sdb", "1234ab00"}}));
    EXPECT_TRUE(capture.contains("PD:" + sataDisk + "/block/sda: Vendor '' Model 'WDC WD5000AAKS-00TMA0' Serial "
                                                    "'WD-WCAPW0493929' Revision '12.01C01'"));

    // No drive got a request its transport cannot carry, and the drive whose
    // IDENTIFY data the kernel kept got none but the medium's serial number.
    const std::map<std::string, Requests> sent = passThroughByNode();
    auto sentTo = [&sent](const std::string& name) { return sent.count(name) ? sent.at(name) : Requests{}; };
    EXPECT_EQ(sentTo("vda"), Requests{});
    EXPECT_FALSE(sentTo("nvme0n1").empty());
    for (const std::string& request : sentTo("nvme0n1"))
        EXPECT_EQ(request, "NVME");
    for (const std::string& request : sentTo("sdb"))
        EXPECT_EQ(request.rfind("SG_IO", 0), 0u) << request;
    EXPECT_EQ(sentTo("sdc"), Requests{"SG_IO ab"});
    EXPECT_EQ(FSim.openDescriptors(), 0u);

    // Refreshing asks the medium's serial number again, never who the drive is.
    FSim.clearReceived();
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
        manager.getPhysicalDevice(i)->refresh();
    for (const auto& [node, requests] : passThroughByNode())
        for (const std::string& request : requests)
            EXPECT_EQ(request, "SG_IO ab") << node;
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
    {
        const PhysicalDevice& device = *manager.getPhysicalDevice(i);
        const std::string node = device.getUniquePath();
        EXPECT_EQ(identityOf(device), expected.at(node.substr(node.rfind('/') + 1))) << node;
    }
}
