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
#include "tests/support/HardwareIdentity.h"
#include "tests/support/SysfsParents.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Devices;
using TestSupport::FakeSysfs;
using TestSupport::SimulatedDevice;
using TestSupport::Requests;
using TestSupport::unitSerialPage;
using Bytes = std::vector<uint8_t>;
namespace SysfsParents = TestSupport::SysfsParents;

namespace
{

const std::string sataPort = SysfsParents::sataPort(1);
const std::string sataDrive = SysfsParents::sataDevice(1);
const std::string copyPort = SysfsParents::sataPort(2);
const std::string copyDisk = SysfsParents::sataDevice(2);
const std::string blankPort = SysfsParents::sataPort(3);
const std::string blankDisk = SysfsParents::sataDevice(3);
const std::string usbDevice = SysfsParents::usbDevice();
const std::string usbDrive = SysfsParents::usbDisk();
const std::string nvmeHost = SysfsParents::nvmeController(0);
const std::string virtioDrive = SysfsParents::virtioDevice(1);

using Identity = TestSupport::HardwareIdentity;

Identity identityOf(const PhysicalDevice& device)
{
    return {device.getHardwareVendor(), device.getHardwareModel(), device.getHardwareSerial(),
            device.getHardwareRevision(), device.getBusType()};
}

class IdentifiedRescan : public ::testing::Test
{
protected:
    IdentifiedRescan() : FSys(FDir.path()) {}

    void addDisk(const std::string& name, const std::string& parent, unsigned major, unsigned minor,
                 SimulatedDevice device)
    {
        FSys.addDisk(TestSupport::disk(name, parent, major, minor, 1 << 21));
        device.major = major;
        device.minor = minor;
        device.sectorSize = 512;
        device.capacity = uint64_t{512} << 21;
        FSim.add(FSys.nodeOf(name), std::move(device));
    }

    // What the kernel's SCSI layer shows of a disk (peripheral type 0):
    // vendor, model and revision cut to 8, 16 and 4 characters.
    void scsiStrings(const std::string& parent, const std::string& vendor, const std::string& model,
                     const std::string& revision)
    {
        FSys.setFile("/sys" + parent + "/type", "0\n").scsiStrings(parent, vendor, model, revision);
    }

    void sataLink(const std::string& port, int number)
    {
        const std::string link = "link" + std::to_string(number);
        FSys.setFile("/sys" + port + "/" + link + "/ata_link/" + link + "/sata_spd", "3.0 Gbps\n");
    }

    // The pass-through requests each node received, by node name.
    std::map<std::string, Requests> passThroughByNode() const
    {
        std::map<std::string, Requests> requests;
        for (const TestSupport::ReceivedCommand& command : FSim.received())
            if (TestSupport::isPassThrough(command))
                requests[command.path.substr(command.path.rfind('/') + 1)].push_back(TestSupport::requestName(command));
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
    addDisk("sda", sataDrive, 8, 0, SimulatedDevice::libataDisk(wdc));
    scsiStrings(sataDrive, "ATA     ", "WDC WD5000AAKS-0", "1C01");
    sataLink(sataPort, 1);

    // sdb: a drive in a USB enclosure with a SAT bridge, which also reports
    // a serial number for its medium.
    const Bytes samsung = TestSupport::readAtaSmartBlob("libatasmart_SAMSUNG_HD501LJ--CR100-12").identify;
    SimulatedDevice enclosure = SimulatedDevice::usbSATBridge(samsung, TestSupport::standardInquiry());
    enclosure.mediaSerial = {0x12, 0x34, 0xAB, 0x00};
    addDisk("sdb", usbDrive, 8, 16, enclosure);
    scsiStrings(usbDrive, "Generic ", "External Disk   ", "0100");
    FSys.setFile("/sys" + usbDevice + "/idVendor", "152d\n").setFile("/sys" + usbDevice + "/idProduct", "0578\n");

    // sdc: a SATA drive whose IDENTIFY data the kernel's ATA layer keeps:
    // nothing needs to be sent.
    const Bytes intel = TestSupport::readAtaSmartBlob("libatasmart_INTEL_SSDSA2CW120G3--4PC10302").identify;
    addDisk("sdc", copyDisk, 8, 32, SimulatedDevice::libataDisk(intel));
    scsiStrings(copyDisk, "ATA     ", "INTEL SSDSA2CW12", "0302");
    sataLink(copyPort, 2);
    FSys.libataIdentifyCopy(copyPort, 2, intel);

    // sdd: a drive that answers every route with a blank block.
    addDisk("sdd", blankDisk, 8, 48, SimulatedDevice::libataDisk(Bytes(512, 0)));
    scsiStrings(blankDisk, "ATA     ", "ST3500418AS", "CC38");
    FSys.setFile("/sys" + blankDisk + "/vpd_pg80", unitSerialPage("9VM0ABCD"));
    sataLink(blankPort, 3);
    FSys.libataIdentifyCopy(blankPort, 3, Bytes(512, 0));

    // nvme0n1: the admin command reaches it; the kernel kept no strings.
    const std::vector<TestSupport::NvmeController> controllers = TestSupport::readNvmeControllers();
    ASSERT_FALSE(controllers.empty());
    const TestSupport::NvmeController& controller = controllers.front();
    addDisk("nvme0n1", nvmeHost, 259, 0,
            SimulatedDevice::nvmeNamespace(TestSupport::nvmeIdentifyControllerData(controller)));

    // vda: a virtio disk takes no pass-through request.
    addDisk("vda", virtioDrive, 254, 0, SimulatedDevice::virtioDisk());
    FSys.setFile("/sys" + virtioDrive + "/block/vda/serial", "QM00001\n");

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
    EXPECT_TRUE(capture.contains("PD:" + sataDrive + "/block/sda: Vendor '' Model 'WDC WD5000AAKS-00TMA0' Serial "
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
