#include "devop/DeviceOperationManager.h"
#include "devop/DeviceOperationManagerLinux.h"

#include "devop/ATACommand.h"
#include "devop/SCSICommand.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/SimulatedMachineTest.h"
#include "tests/support/SysfsParents.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace DevOp;
using ErrorCodes::EResult;
using TestSupport::SimulatedDevice;
using TestSupport::Requests;
using TestSupport::withVendor;
using Bytes = std::vector<uint8_t>;
namespace SysfsParents = TestSupport::SysfsParents;

namespace
{

// Where the kernel puts each kind of disk in sysfs.
const std::string libataParent = SysfsParents::sataDevice(1);
const std::string usbParent = SysfsParents::usbDisk();
const std::string scsiParent = SysfsParents::scsiDisk();
const std::string nvmeParent = SysfsParents::nvmeController(0);
const std::string virtioParent = SysfsParents::virtioDevice(1);
const std::string mmcParent = SysfsParents::mmcCard();

// A request the simulated kernel received, in a short form: "ATA16" (with
// " slave" for the second device) and "INQUIRY 38" for what the probe sends,
// the simulator's names ("SG_IO xx", "HDIO_CMD", "NVME", ...) for the rest.
std::string shortName(const TestSupport::ReceivedCommand& command)
{
    const bool sgio = command.request == SG_IO && !command.cdb.empty();
    char text[32];
    if (sgio && command.cdb[0] == 0x85)
        std::snprintf(text, sizeof text, "ATA16%s", command.cdb.size() > 13 && (command.cdb[13] & 0x10) ? " slave" : "");
    else if (sgio && command.cdb[0] == 0x12)
        std::snprintf(text, sizeof text, "INQUIRY %u", unsigned(command.cdb[3] << 8 | command.cdb[4]));
    else
        return TestSupport::requestName(command);
    return text;
}

Requests requestsOf(const std::vector<TestSupport::ReceivedCommand>& received)
{
    Requests requests;
    for (const auto& command : received)
        requests.push_back(shortName(command));
    return requests;
}

Bytes withAsmediaMarker(Bytes inquiry)
{
    inquiry[36] = 0x60;
    inquiry[37] = 0x23;
    return inquiry;
}

// A copy of an IDENTIFY block with other texts: each given text replaces its
// field, blank-padded and in the word order of the block.
Bytes withIdentity(Bytes identify, const char* model, const char* serial, const char* firmware)
{
    auto put = [&](size_t word, size_t words, const char* text) {
        if (!text)
            return;
        for (size_t i = 0; i < words * 2; ++i)
            identify[word * 2 + (i ^ 1)] = static_cast<uint8_t>(i < std::strlen(text) ? text[i] : ' ');
    };
    put(27, 20, model);
    put(10, 10, serial);
    put(23, 4, firmware);
    return identify;
}

class AccessProbe : public TestSupport::SimulatedMachineTest
{
protected:
    void SetUp() override
    {
        disk("sda", libataParent, 8, 0, "0");
        disk("sdb", usbParent, 8, 16, "0");
        disk("sde", scsiParent, 8, 64, "0");
        disk("nvme0n1", nvmeParent, 259, 0, nullptr);
        disk("vda", virtioParent, 254, 0, nullptr);
        disk("mmcblk0", mmcParent, 179, 0, nullptr);
        disk("loop0", "", 7, 0, nullptr);
        disk("dm-0", "", 253, 0, nullptr);
        disk("sr0", SysfsParents::sataDevice(2), 11, 0, "5");
        sysfs.addPartition("sda", "sda1", 1, 8, 1, 2048, 4096);
        sysfs.scsiStrings(usbParent, "JMicron ", "Generic         ", "0508");
    }

    // A disk whose parent has the SCSI peripheral type given (none: null).
    void disk(const std::string& name, const std::string& parent, unsigned major, unsigned minor,
              const char* scsiType)
    {
        SimulatedMachineTest::disk(name, parent, major, minor);
        if (scsiType)
            sysfs.setFile("/sys" + parent + "/type", std::string(scsiType) + "\n");
    }

    const TestSupport::AtaSmartBlob fujitsu = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D");
    const TestSupport::AtaSmartBlob wdc = TestSupport::readAtaSmartBlob("libatasmart_WDC_WD5000AAKS--00TMA0-12.01C01");
    const Bytes inquiry = TestSupport::standardInquiry();
};

} // namespace

TEST_F(AccessProbe, DecisionsByDeviceAndTransport)
{
    const Bytes nvmeIdentify = TestSupport::nvmeIdentifyControllerData(TestSupport::readNvmeControllers().at(0));
    SimulatedDevice sgioRefused = SimulatedDevice::libataDisk(fujitsu);
    sgioRefused.sgioError = EACCES;
    SimulatedDevice hdioOnly = SimulatedDevice::libataDisk(fujitsu);
    hdioOnly.sgioError = ENOTTY;
    SimulatedDevice unprivilegedNVMe = SimulatedDevice::nvmeNamespace(nvmeIdentify);
    unprivilegedNVMe.nvmeError = EACCES;
    SimulatedDevice smartOnly = hdioOnly;
    smartOnly.abortedCommands = {0xEC};

    const struct
    {
        const char* name;
        SimulatedDevice device;
        unsigned major, minor; // the sysfs entry it stands for
        EResult result;
        EDeviceType type;
        EAccessMethod method;
        bool usesSMART;
        Requests requests;
    } cases[] = {
        {"libata disk", SimulatedDevice::libataDisk(fujitsu), 8, 0, ErrorCodes::resOK, dtATA, amATADirect, false,
         {"ATA16"}},
        {"libata disk, SG_IO refused", sgioRefused, 8, 0, ErrorCodes::resOK, dtATA, amATAIndirect, false,
         {"ATA16", "HDIO_CMD"}},
        {"libata disk, HDIO only", hdioOnly, 8, 0, ErrorCodes::resOK, dtATA, amATAIndirect, false,
         {"ATA16", "HDIO_CMD"}},
        {"libata drive that takes only SMART", smartOnly, 8, 0, ErrorCodes::resOK, dtATA, amNoPassThrough, true,
         {"ATA16", "HDIO_CMD", "INQUIRY 38", "ATA16", "ATA16 slave", "INQUIRY 96", "HDIO_TASK", "HDIO_CMD",
          "HDIO_TASK"}},
        {"SAT bridge", SimulatedDevice::usbSATBridge(wdc.identify, inquiry), 8, 16, ErrorCodes::resOK, dtATAOverSCSI,
         amATAOverSCSI, false, {"INQUIRY 38", "ATA16", "ATA16 slave"}},
        {"NVMe bridge marked in INQUIRY", SimulatedDevice::usbNVMeBridge(withAsmediaMarker(inquiry)), 8, 16,
         ErrorCodes::resOK, dtAsmediaNVMEOverSCSI, amAsmediaNVMEOverSCSI, false, {"INQUIRY 38"}},
        {"NVMe bridge named NVMe", SimulatedDevice::usbNVMeBridge(withVendor(inquiry, "NVMe    ")), 8, 16,
         ErrorCodes::resOK, dtNVMEOverSCSI, amNVMEOverSCSI, false,
         {"INQUIRY 38", "ATA16", "ATA16 slave", "INQUIRY 96"}},
        {"NVMe bridge named Prograde", SimulatedDevice::usbNVMeBridge(withVendor(inquiry, "Prograde")), 8, 16,
         ErrorCodes::resOK, dtNVMEOverSCSI, amNVMEOverSCSI, false,
         {"INQUIRY 38", "ATA16", "ATA16 slave", "INQUIRY 96"}},
        {"plain SCSI disk", SimulatedDevice::scsiDisk(inquiry), 8, 64, ErrorCodes::resOK, dtSCSI, amSCSI, false,
         {"INQUIRY 38", "ATA16", "ATA16 slave", "INQUIRY 96", "INQUIRY 96"}},
        {"NVMe namespace", SimulatedDevice::nvmeNamespace(nvmeIdentify), 259, 0, ErrorCodes::resOK, dtNVME, amNVME,
         false, {"NVME"}},
        // The reason the one route failed is the result, not the routes skipped after it.
        {"NVMe namespace without privileges", unprivilegedNVMe, 259, 0, ErrorCodes::resAccessDenied, dtUnknown,
         amNoPassThrough, false, {"NVME"}},
        // Devices that take no pass-through request at all get none.
        {"virtio disk", SimulatedDevice::virtioDisk(), 254, 0, ErrorCodes::resInvalidRequestType, dtUnknown,
         amNoPassThrough, false, {}},
        {"memory card", SimulatedDevice::virtioDisk(), 179, 0, ErrorCodes::resInvalidRequestType, dtUnknown,
         amNoPassThrough, false, {}},
        {"loop device", SimulatedDevice::virtioDisk(), 7, 0, ErrorCodes::resInvalidRequestType, dtUnknown,
         amNoPassThrough, false, {}},
        // Volumes are known from sysfs and get no command.
        {"partition", SimulatedDevice::libataDisk(fujitsu), 8, 1, ErrorCodes::resOK, dtVolume, amUndetermined, false,
         {}},
        {"device-mapper volume", SimulatedDevice::virtioDisk(), 253, 0, ErrorCodes::resOK, dtVolume, amUndetermined,
         false, {}},
        // An optical drive is not addressed as a disk.
        {"optical drive", SimulatedDevice::libataDisk(fujitsu), 11, 0, ErrorCodes::resInternalError, dtUnknown,
         amUndetermined, false, {}},
        // Without sysfs every route is tried, as the kernel alone decides then.
        {"virtio disk unknown to sysfs", SimulatedDevice::virtioDisk(), 0, 0, ErrorCodes::resInvalidRequestType,
         dtUnknown, amNoPassThrough, false,
         {"ATA16", "HDIO_CMD", "INQUIRY 38", "ATA16", "ATA16 slave", "INQUIRY 96", "NVME", "HDIO_TASK", "HDIO_CMD",
          "HDIO_TASK", "HDIO_TASK", "INQUIRY 96"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        node("/dev/disk", c.device, c.major, c.minor);
        sim.clearReceived();
        {
            DeviceOperationManager manager(root, "/dev/disk", false);
            EXPECT_EQ(manager.getPersistentResult(), c.result);
            EXPECT_EQ(manager.getHandle() >= 0, c.result == ErrorCodes::resOK);
            EXPECT_EQ(requestsOf(sim.received()), c.requests);
            if (c.result == ErrorCodes::resOK)
            {
                EXPECT_EQ(manager.getDeviceType(), c.type);
                EXPECT_EQ(manager.getAccessMethod(), c.method);
                EXPECT_EQ(manager.usesSMART(), c.usesSMART);
            }
            // The implementation keeps what the probe found, also when the open fails.
            DeviceOperationManagerLinux impl(root);
            EXPECT_EQ(impl.open("/dev/disk", false), c.result);
            EXPECT_EQ(impl.getDeviceType(), c.type);
            EXPECT_EQ(impl.getAccessMethod(), c.method);
        }
        EXPECT_EQ(sim.openDescriptors(), 0u);
    }
}

TEST_F(AccessProbe, TheTransportDecidesBetweenDirectATAAndSAT)
{
    // A SAT bridge takes ATA PASS-THROUGH like the kernel's ATA layer does;
    // only sysfs tells that its drive sits behind USB.
    node("/dev/sdb", SimulatedDevice::usbSATBridge(wdc.identify, inquiry), 8, 16);
    DeviceOperationManager bridge(root, "/dev/sdb", false);
    EXPECT_EQ(bridge.getDeviceType(), dtATAOverSCSI);
    EXPECT_EQ(bridge.getPlatformImpl()->getDeviceNumber(), 0);

    node("/dev/unknown", SimulatedDevice::usbSATBridge(wdc.identify, inquiry), 0, 0);
    DeviceOperationManager unknown(root, "/dev/unknown", false);
    EXPECT_EQ(unknown.getDeviceType(), dtATA);
}

TEST_F(AccessProbe, FirstAnsweringRouteWins)
{
    const struct
    {
        const char* name;
        SimulatedDevice device;
        EDeviceType type;
    } cases[] = {
        // Asked first, the marker decides over the vendor name.
        {"marked bridge named NVMe", SimulatedDevice::usbNVMeBridge(withAsmediaMarker(withVendor(inquiry, "NVMe    "))),
         dtAsmediaNVMEOverSCSI},
        // A SAT answer comes before the vendor name.
        {"SAT bridge named NVMe", SimulatedDevice::usbSATBridge(wdc.identify, withVendor(inquiry, "NVMe    ")),
         dtATAOverSCSI},
        {"SAT bridge with the marker", SimulatedDevice::usbSATBridge(wdc.identify, withAsmediaMarker(inquiry)),
         dtAsmediaNVMEOverSCSI},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        node("/dev/sdb", c.device, 8, 16);
        DeviceOperationManager manager(root, "/dev/sdb", false);
        EXPECT_EQ(manager.getDeviceType(), c.type);
    }

    // The kernel's ATA layer answers INQUIRY too, but is never asked.
    node("/dev/sda", SimulatedDevice::libataDisk(fujitsu), 8, 0);
    sim.clearReceived();
    DeviceOperationManager libata(root, "/dev/sda", false);
    EXPECT_EQ(libata.getDeviceType(), dtATA);
    EXPECT_EQ(requestsOf(sim.received()), Requests{"ATA16"});
}

TEST_F(AccessProbe, PresetsSendNothing)
{
    node("/dev/sdb", SimulatedDevice::usbSATBridge(wdc.identify, inquiry), 8, 16);
    for (int32_t preset : {8, 9})
    {
        SCOPED_TRACE(preset);
        sim.clearReceived();
        DeviceOperationManager manager(root, "/dev/sdb", false, preset);
        ASSERT_EQ(manager.getPersistentResult(), ErrorCodes::resOK);
        EXPECT_EQ(manager.getDeviceType(), dtATAOverSCSI);
        EXPECT_EQ(manager.getAccessMethod(), preset);
        EXPECT_TRUE(sim.received().empty());

        // ATA commands then go through SAT to the master.
        ATACommandIdentifyDevice identify;
        EXPECT_EQ(manager.performOperation(identify), ErrorCodes::resOK);
        EXPECT_EQ(requestsOf(sim.received()), Requests{"ATA16"});
        EXPECT_EQ(identify.getMasterSlave(), msMaster);
        EXPECT_EQ(Bytes(identify.getBuffer(), identify.getBuffer() + 512), wdc.identify);
    }
}

TEST_F(AccessProbe, AccessFlagsFollowTheOpen)
{
    // A device that opens only for reading still gets the whole probe.
    node("/dev/sda", SimulatedDevice::libataDisk(fujitsu), 8, 0).readOnly = true;
    DeviceOperationManager readOnly(root, "/dev/sda", true);
    EXPECT_EQ(readOnly.getPersistentResult(), ErrorCodes::resOK);
    EXPECT_FALSE(readOnly.isExclusive());
    EXPECT_FALSE(readOnly.hasWriteAccess());
    EXPECT_TRUE(readOnly.hasReadAccess());
    EXPECT_TRUE(readOnly.hasQueryAccess());
    EXPECT_EQ(readOnly.getDeviceType(), dtATA);

    node("/dev/sdx", SimulatedDevice::libataDisk(fujitsu), 8, 0).openError = EACCES;
    DeviceOperationManager refused(root, "/dev/sdx", false);
    EXPECT_EQ(refused.getPersistentResult(), ErrorCodes::resAccessDenied);
    EXPECT_EQ(refused.getHandle(), -1);
    EXPECT_EQ(refused.getPath(), nullptr);
    EXPECT_FALSE(refused.hasReadAccess());
    EXPECT_EQ(refused.getDeviceType(), dtUnknown);
}

TEST_F(AccessProbe, AFailedManagerReturnsItsResultWithoutPreparing)
{
    class CountingCommand : public ATACommandIdentifyDevice
    {
    public:
        void prepare() override { ++prepared; }
        void executionCompleted() override { ++completed; }
        void executionFailed() override { ++failed; }
        int prepared = 0, completed = 0, failed = 0;
    };
    node("/dev/vda", SimulatedDevice::virtioDisk(), 254, 0);
    DeviceOperationManager failed(root, "/dev/vda", false);
    ASSERT_EQ(failed.getPersistentResult(), ErrorCodes::resInvalidRequestType);
    sim.clearReceived();
    CountingCommand command;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(failed.performOperation(command), ErrorCodes::resInvalidRequestType);
    EXPECT_EQ(command.prepared, 0);
    EXPECT_EQ(command.completed + command.failed, 0);
    EXPECT_TRUE(sim.received().empty());

    // A working manager prepares, sends and reports each operation once.
    node("/dev/sda", SimulatedDevice::libataDisk(fujitsu), 8, 0);
    DeviceOperationManager working(root, "/dev/sda", false);
    CountingCommand sent;
    EXPECT_EQ(working.performOperation(sent), ErrorCodes::resOK);
    EXPECT_EQ(sent.prepared, 1);
    EXPECT_EQ(sent.completed, 1);
    EXPECT_EQ(sent.failed, 0);
    EXPECT_STREQ(working.getPath(), "/dev/sda");
}

TEST_F(AccessProbe, RoutesThatCannotReachTheDeviceAreNotSent)
{
    node("/dev/vda", SimulatedDevice::virtioDisk(), 254, 0);
    node("/dev/nvme0n1", SimulatedDevice::virtioDisk(), 259, 0);
    const struct
    {
        const char* path;
        bool ata, scsi, nvme;
    } cases[] = {
        {"/dev/vda", false, false, false},
        {"/dev/nvme0n1", false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        DeviceOperationManagerLinux manager(root);
        manager.setPresetAccessMethod(amSCSI);
        ASSERT_EQ(manager.open(c.path, false), ErrorCodes::resOK);
        sim.clearReceived();
        ATACommandIdentifyDevice direct;
        EXPECT_EQ(manager.executeATACommandDirect(direct), ErrorCodes::resInvalidRequestType);
        ATACommandIdentifyDevice buffered;
        EXPECT_EQ(manager.executeATACommandIndirect(buffered), ErrorCodes::resInvalidRequestType);
        EXPECT_EQ(manager.smartEnableOperations(), ErrorCodes::resInvalidRequestType);
        SCSICommandInquiry inquiryCommand;
        EXPECT_EQ(manager.performSCSICommand(inquiryCommand), ErrorCodes::resInvalidRequestType);
        EXPECT_EQ(manager.getLastError(), ENOTTY);
        AlignedBuffer data;
        manager.nvmeIdentifyController(data);
        EXPECT_EQ(sim.received().size(), c.nvme ? 1u : 0u);
    }
}

TEST_F(AccessProbe, SATMasterAndSlave)
{
    // The descriptor sysfs keeps for the bridge's node names its drive.
    auto describeBridge = [&](const char* vendor, const char* model, const char* revision, const char* serial) {
        sysfs.scsiStrings(usbParent, vendor, model, revision)
            .setFile("/sys" + usbParent + "/vpd_pg80", TestSupport::unitSerialPage(serial));
    };
    const Bytes& first = wdc.identify;                              // WDC WD5000AAKS-00TMA0, 12.01C01
    const Bytes second = withIdentity(first, "WDC WD5000AAKS-00YGA0", nullptr, nullptr);
    const Bytes otherRevision = withIdentity(first, nullptr, nullptr, "12.01C02");
    const Bytes otherSerial = withIdentity(first, nullptr, "WD-WCAPW0000001", nullptr);
    const Bytes noData = TestSupport::readAtaSmartBlob("libatasmart_Maxtor_96147H8--BAC51KJ0").identify;

    const struct
    {
        const char* name;
        Bytes master, slave;
        const char* descriptor[4]; // vendor, model, revision, serial
        EResult result;
        int32_t deviceNumber;
        Requests requests;
    } cases[] = {
        {"same drive at both positions", first, first, {"", "", "", ""}, ErrorCodes::resOK, 0,
         {"INQUIRY 38", "ATA16", "ATA16 slave"}},
        {"only the master", first, {}, {"", "", "", ""}, ErrorCodes::resOK, 0, {"INQUIRY 38", "ATA16", "ATA16 slave"}},
        {"only the slave", {}, first, {"", "", "", ""}, ErrorCodes::resOK, 1, {"INQUIRY 38", "ATA16", "ATA16 slave"}},
        {"model names the master", first, second, {"WDC", "WD5000AAKS-00TMA0", "", ""}, ErrorCodes::resOK, 0, {}},
        {"vendor and model name the slave", first, second, {"WDC", "WD5000AAKS-00YGA0", "", ""}, ErrorCodes::resOK, 1,
         {}},
        {"model alone names the slave", first, second, {"", "WDC WD5000AAKS-00YGA0", "", ""}, ErrorCodes::resOK, 1,
         {}},
        {"revision names the slave", first, otherRevision, {"ATA", "WDC WD5000AAKS-0", "12.01C02", ""},
         ErrorCodes::resOK, 1, {}},
        {"serial names the master", first, otherSerial, {"ATA", "WDC WD5000AAKS-0", "", "WD-WCAPW0493929"},
         ErrorCodes::resOK, 0, {}},
        {"serial names the slave", first, otherSerial, {"ATA", "WDC WD5000AAKS-0", "", "WD-WCAPW0000001"},
         ErrorCodes::resOK, 1, {}},
        // Nothing tells the two apart: the SAT route fails, INQUIRY still works.
        {"undecided", first, otherSerial, {"ATA", "WDC WD5000AAKS-0", "", ""}, ErrorCodes::resOK, -1, {}},
        // A block whose word 2 is zero counts as no answer.
        {"word 2 zero at the master", noData, first, {"", "", "", ""}, ErrorCodes::resOK, 1, {}},
        {"word 2 zero at both", noData, {}, {"", "", "", ""}, ErrorCodes::resOK, -1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        describeBridge(c.descriptor[0], c.descriptor[1], c.descriptor[2], c.descriptor[3]);
        SimulatedDevice bridge = SimulatedDevice::usbSATBridge(c.master, inquiry);
        bridge.slaveIdentify = c.slave;
        node("/dev/sdb", bridge, 8, 16);
        sim.clearReceived();
        TestSupport::ScopedLogCapture capture;
        DeviceOperationManager manager(root, "/dev/sdb", false);
        EXPECT_EQ(manager.getPersistentResult(), c.result);
        EXPECT_EQ(manager.getDeviceType(), c.deviceNumber >= 0 ? dtATAOverSCSI : dtSCSI);
        EXPECT_EQ(manager.getPlatformImpl()->getDeviceNumber(), c.deviceNumber);
        if (!c.requests.empty())
        {
            EXPECT_EQ(requestsOf(sim.received()), c.requests);
        }
        if (c.deviceNumber < 0 && !c.slave.empty())
        {
            EXPECT_TRUE(capture.contains("Could not determine device number for /dev/sdb"));
        }

        // Later ATA commands go to the chosen position.
        if (c.deviceNumber >= 0)
        {
            ATACommandIdentifyDevice identify;
            EXPECT_EQ(manager.performOperation(identify), ErrorCodes::resOK);
            EXPECT_EQ(Bytes(identify.getBuffer(), identify.getBuffer() + 512), c.deviceNumber ? c.slave : c.master);
        }
    }
}

TEST_F(AccessProbe, PseudoATAOverSCSI)
{
    node("/dev/sdb", SimulatedDevice::usbSATBridge(wdc.identify, inquiry), 8, 16);
    DeviceOperationManagerLinux manager(root);
    manager.setPresetAccessMethod(amSCSI);
    ASSERT_EQ(manager.open("/dev/sdb", false), ErrorCodes::resOK);
    sim.clearReceived();
    // This bridge does not know the vendor wrapper.
    EXPECT_FALSE(manager.testPseudoATAOverSCSI());
    EXPECT_EQ(requestsOf(sim.received()), Requests{"SG_IO cc"});
}

TEST_F(AccessProbe, ProbeLogsEachStep)
{
    node("/dev/sdb", SimulatedDevice::usbSATBridge(wdc.identify, inquiry), 8, 16);
    TestSupport::ScopedLogCapture capture;
    DeviceOperationManager manager(root, "/dev/sdb", false);
    for (const char* text : {
             "==== Starting probe of /dev/sdb",
             "Probe Skip: ATA direct on /dev/sdb: no ATA pass-through to a usb device",
             "Probe: AsmediaNVMEOverSCSI INQUIRY on /dev/sdb",
             "Probe Fail: AsmediaNVMEOverSCSI INQUIRY on /dev/sdb succeeded but response didn't contain expected marker",
             "Probe OK: ATA over SCSI IDENTIFY DEVICE (MS 1) on /dev/sdb (master) succeeded",
             "Probe NoData: ATA over SCSI IDENTIFY DEVICE (MS 2) on /dev/sdb (slave) succeeded, but no data returned",
             "==== Completed probe of /dev/sdb - Device type 4 Access method 4",
             "Opened /dev/sdb DeviceType 4",
         })
        EXPECT_TRUE(capture.contains(text)) << text;
}
