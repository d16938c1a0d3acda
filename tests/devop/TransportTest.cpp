/*
 * Sends commands through DeviceOperationManagerLinux to a DeviceSimulator and checks both ends:
 * the request as the simulator received it, and the result code, last error, registers, sense or
 * data that the manager gives back. The fixture registers a disk on the kernel's ATA layer, two
 * USB bridges, an NVMe namespace and a virtio disk afresh for each test. openWith() fixes the
 * route before opening and then empties the simulator's list, so that onlyCommand() can insist on
 * a single request. A test that sends again through the same manager calls clearReceived() first.
 * A result of resOK often means only that the transfer completed, with the device's own verdict in
 * the registers or the sense.
 */
#include "devop/DeviceOperationManagerLinux.h"

#include "core/ErrnoText.h"
#include "devop/ATACommand.h"
#include "devop/ATAStrings.h"
#include "devop/SCSICommand.h"
#include "tests/support/ByteLists.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestATACommand.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <linux/hdreg.h>

using namespace DevOp;
using ErrorCodes::EResult;
using TestSupport::SimulatedDevice;
using Bytes = std::vector<uint8_t>;
using Registers = ATACommand::Registers;
using TestSupport::hexBytes;
using TestSupport::TestATACommand;

namespace
{
// Copies the range so that it can be compared with a fixture as a whole. The caller must make sure
// that `size` bytes are readable.
Bytes bytesOf(const uint8_t* data, size_t size)
{
    return Bytes(data, data + size);
}

class Transports : public testing::Test
{
protected:
    // Runs before each test on a new fixture object, so changes that a test makes to a simulated
    // device, such as clearing its IDENTIFY data, do not reach the next one.
    void SetUp() override
    {
        sim.add("/dev/sda", SimulatedDevice::libataDisk(disk));
        sim.add("/dev/sdb", SimulatedDevice::usbSATBridge(bridged.identify, inquiry));
        // The vendor is padded to eight characters, the fixed width of that field in standard
        // INQUIRY data.
        sim.add("/dev/sdc", SimulatedDevice::usbNVMeBridge(TestSupport::withVendor(inquiry, "NVMe    ")));
        sim.add("/dev/nvme0n1", SimulatedDevice::nvmeNamespace(TestSupport::nvmeIdentifyControllerData(nvme0())));
        sim.add("/dev/vda", SimulatedDevice::virtioDisk());
    }

    static const TestSupport::NvmeController& nvme0()
    {
        // The fixture is read once and then kept, so the returned reference stays valid. at()
        // throws if the list is empty.
        static const std::vector<TestSupport::NvmeController> controllers = TestSupport::readNvmeControllers();
        return controllers.at(0);
    }

    // A manager on `path` whose route is given, so that no probe runs.
    std::unique_ptr<DeviceOperationManagerLinux> openWith(const std::string& path, EAccessMethod preset)
    {
        auto manager = std::make_unique<DeviceOperationManagerLinux>();
        // Must come before open(): without a preset, open() looks for a route itself and may fail,
        // as OpeningAndOwningTheDescriptor shows for the virtio disk.
        manager->setPresetAccessMethod(preset);
        const EResult result = manager->open(path, false);
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value. A failed open therefore still returns a manager.
        EXPECT_EQ(result, ErrorCodes::resOK) << path;
        sim.clearReceived();
        return manager;
    }

    // The reference points into the simulator's record, so it has to be read before the next send
    // or clearReceived().
    const TestSupport::ReceivedCommand& onlyCommand()
    {
        EXPECT_EQ(sim.received().size(), 1u);
        // Stands in when nothing was sent. The test then fails on its expectations and does not
        // call back() on an empty list.
        static const TestSupport::ReceivedCommand none{};
        return sim.received().empty() ? none : sim.received().back();
    }

    TestSupport::DeviceSimulator sim;
    const TestSupport::AtaSmartBlob disk = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D");
    // A different drive from `disk`, so that a test can tell whose IDENTIFY data came back through
    // the bridge.
    const TestSupport::AtaSmartBlob bridged =
        TestSupport::readAtaSmartBlob("libatasmart_WDC_WD5000AAKS--00TMA0-12.01C01");
    const Bytes inquiry = TestSupport::standardInquiry();
};
} // namespace

TEST_F(Transports, InquiryTravelsThroughSGIO)
{
    auto manager = openWith("/dev/sdb", amSCSI);
    SCSICommandInquiry command;
    EXPECT_EQ(manager->performSCSICommand(command), ErrorCodes::resOK);

    const auto& received = onlyCommand();
    EXPECT_EQ(received.path, "/dev/sdb");
    EXPECT_EQ(received.request, static_cast<unsigned long>(SG_IO));
    EXPECT_EQ(received.sg.interface_id, 'S');
    EXPECT_EQ(received.sg.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(received.sg.cmd_len, 6);
    EXPECT_EQ(received.sg.mx_sb_len, 128);
    EXPECT_EQ(received.sg.dxfer_len, 1024u);
    EXPECT_EQ(received.sg.timeout, 4000u);
    EXPECT_EQ(received.sg.iovec_count, 0);
    EXPECT_EQ(received.sg.flags, 0u);
    // The allocation length is big-endian in bytes 3 and 4: 04 00 is 1024, the same as dxfer_len
    // above. The two must agree, since one tells the device and the other the kernel how much to
    // transfer.
    EXPECT_EQ(received.cdb, hexBytes({0x12, 0x00, 0x00, 0x04, 0x00, 0x00}));

    ASSERT_EQ(inquiry.size(), 96u);
    EXPECT_EQ(bytesOf(command.getBuffer(), 96), inquiry);
    // Vendor (8 characters) and product (16) follow each other from byte 8, padded with spaces and
    // without a terminating zero, so the length has to be given.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(command.getBuffer()) + 8, 24), "Linux   scsi_debug      ");
    EXPECT_EQ(command.getSense().text(), "Empty sense data");
    EXPECT_EQ(command.getSense().FStatus, ssGood);

    // The kernel's ATA layer answers with what IDENTIFY says.
    auto libata = openWith("/dev/sda", amSCSI);
    SCSICommandInquiry ata;
    // 36 bytes end right after the revision field: 8 header bytes, 8 for the vendor, 16 for the
    // product and 4 for the revision.
    ata.setAllocationLength(36);
    EXPECT_EQ(libata->performSCSICommand(ata), ErrorCodes::resOK);
    EXPECT_EQ(onlyCommand().sg.dxfer_len, 36u);
    // The model name FUJITSU MHY2120BH is cut to the 16 characters of the product field, and only
    // the last four of the firmware 0084000D fit the revision field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ata.getBuffer()) + 8, 28), "ATA     FUJITSU MHY2120B000D");
}

TEST_F(Transports, SCSIOutcomes)
{
    const struct
    {
        const char* name;
        const char* path;
        uint16_t hostStatus;
        uint8_t page;
        EResult result;
        int lastError;
        const char* senseText; // after a completed command
    } cases[] = {
        {"refused by a virtio disk", "/dev/vda", 0, 0, ErrorCodes::resInvalidRequestType, ENOTTY, nullptr},
        {"refused by an NVMe namespace", "/dev/nvme0n1", 0, 0, ErrorCodes::resInvalidRequestType, ENOTTY, nullptr},
        {"host adapter timeout", "/dev/sdb", 0x03, 0, ErrorCodes::resTimeout, ETIMEDOUT, nullptr},
        {"target gone", "/dev/sdb", 0x01, 0, ErrorCodes::resNotReady, ENODEV, nullptr},
        {"other host error", "/dev/sdb", 0x07, 0, ErrorCodes::resIOError, EIO, nullptr},
        // The device's refusal is not a transport failure: it is in the sense.
        {"page the device does not have", "/dev/sdb", 0, 0x83, ErrorCodes::resOK, 0,
         "CURRENT FIXED ASC 0x24 ASQ 0x00 SK ILLEGAL REQUEST Data: 70 00 05 00 00 00 00 0a 00 00 00 00 24 00 00 00 00 00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set in each row, zero included, so that a host error given to /dev/sdb by one row does
        // not carry over to the next.
        sim.device(c.path).hostStatus = c.hostStatus;
        auto manager = openWith(c.path, amSCSI);
        SCSICommandInquiry command;
        command.setPageCode(c.page);
        // A copy taken before sending, to prove below that a failed transfer does not touch the
        // sense of the command.
        const SCSISense before = command.getSense();
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(manager->performSCSICommand(command), c.result);
        // A host status is expressed as an errno value, so callers have one kind of error to look
        // at: 0x03 becomes ETIMEDOUT with resTimeout, 0x01 becomes ENODEV with resNotReady, and
        // 0x07 becomes EIO with resIOError.
        EXPECT_EQ(manager->getLastError(), c.lastError);
        // One request even when it fails: this layer does not retry.
        EXPECT_EQ(sim.received().size(), 1u);
        if (c.senseText)
        {
            EXPECT_EQ(command.getSense().text(), c.senseText);
            EXPECT_EQ(command.getSense().FStatus, ssCheckCondition);
        }
        else
        {
            EXPECT_EQ(command.getSense().FData, before.FData); // left as it was
            const std::string warning = "ioctl SCSI_PTD failed for INQUIRY: " + std::to_string(c.lastError) + " (" +
                                        Utils::errnoMessage(c.lastError) + ")";
            EXPECT_TRUE(capture.contains(warning)) << warning;
        }
    }
}

TEST_F(Transports, CDBsTheKernelCannotCarryAreNotSent)
{
    // The derived class exists only to choose the CDB size freely, with no data phase that could
    // be refused instead.
    class LongCommand : public SCSICommand
    {
    public:
        explicit LongCommand(ECDBSize size) : SCSICommand(scsiRead10, ddNone, size) {}
    };
    auto manager = openWith("/dev/sdb", amSCSI);
    LongCommand thirtyTwo(cdb32);
    EXPECT_EQ(manager->performSCSICommand(thirtyTwo), ErrorCodes::resNotSupported);
    // A size the manager does not know is a wrong parameter, unlike the 32-byte form above, which
    // it knows but does not support.
    LongCommand unknown(static_cast<ECDBSize>(7));
    EXPECT_EQ(manager->performSCSICommand(unknown), ErrorCodes::resInvalidParameter);
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(Transports, NonDataCommandsSendNoBuffer)
{
    class TestUnitReady : public SCSICommand
    {
    public:
        // The buffer is there on purpose. The direction ddNone has to win over it, so the request
        // must go out with length 0 and a null pointer.
        TestUnitReady() : SCSICommand(static_cast<ESCSICommandCode>(0x00), ddNone, cdb6) { setBufferSize(512); }
    };
    auto manager = openWith("/dev/sdb", amSCSI);
    TestUnitReady command;
    EXPECT_EQ(manager->performSCSICommand(command), ErrorCodes::resOK);
    EXPECT_EQ(onlyCommand().sg.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(onlyCommand().sg.dxfer_len, 0u);
    EXPECT_EQ(onlyCommand().sg.dxferp, nullptr);
    EXPECT_EQ(command.getSense().FStatus, ssGood);
}

TEST_F(Transports, DirectATAIdentifyOnTheKernelsATALayer)
{
    for (bool descriptorSense : {false, true})
    {
        SCOPED_TRACE(descriptorSense ? "descriptor sense" : "fixed sense");
        // The kernel's ATA layer can return sense in either format. The manager has to find the
        // registers in both, so the expectations below are the same for the two passes.
        sim.device("/dev/sda").descriptorSense = descriptorSense;
        auto manager = openWith("/dev/sda", amATADirect);
        ATACommandIdentifyDevice identify;
        EXPECT_EQ(manager->executeATACommandDirect(identify), ErrorCodes::resOK);

        const auto& received = onlyCommand();
        EXPECT_EQ(received.request, static_cast<unsigned long>(SG_IO));
        // In ATA PASS-THROUGH (16), 0x08 is the PIO data-in protocol shifted left by one. The
        // flags 0x2E are 0x20 + 0x08 + 0x04 + 0x02: return the registers, transfer from the
        // device, count in blocks, and take the length from the count field, which is the 0x01 in
        // byte 6.
        EXPECT_EQ(received.cdb, hexBytes({0x85, 0x08, 0x2E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}));
        EXPECT_EQ(received.sg.dxfer_direction, SG_DXFER_FROM_DEV);
        EXPECT_EQ(received.sg.dxfer_len, 512u);
        EXPECT_EQ(received.sg.timeout, 10000u);

        EXPECT_EQ(identify.getStatus(), 0x50);
        EXPECT_FALSE(identify.hasError());
        // The registers come from the sense data that the command asked for, so a successful
        // command has sense too. That must not be taken for an error.
        EXPECT_EQ(identify.FOutCurrent, (Registers{0, 0x01, 0, 0, 0, 0, 0x50}));
        EXPECT_EQ(bytesOf(identify.getBuffer(), 512), disk.identify);
        // ATA strings hold the two characters of each word in swapped order, so the model cannot
        // be read directly from the buffer as the INQUIRY text can.
        EXPECT_EQ(ataString(identify.getBuffer(), identifyModel), "FUJITSU MHY2120BH");
    }
}

TEST_F(Transports, DirectATAFailures)
{
    const struct
    {
        const char* name;
        const char* path;
        bool descriptorSense;
        EATACommandCode code;
        EResult result;
        // 0x51 and 0x04 are the drive's own registers. Where the command failed but no registers
        // came back, the manager fills in status 0x81 and error 0, so that the command still shows
        // as failed although the result is resOK.
        uint8_t status, error;
    } cases[] = {
        // The drive aborts the command; with descriptor sense its registers come back.
        {"aborted, descriptor sense", "/dev/sda", true, ataExecuteDeviceDiagnostic, ErrorCodes::resOK, 0x51, 0x04},
        {"aborted, fixed sense", "/dev/sda", false, ataExecuteDeviceDiagnostic, ErrorCodes::resOK, 0x81, 0},
        {"bridge without ATA pass-through", "/dev/sdc", false, ataIdentifyDevice, ErrorCodes::resOK, 0x81, 0},
        {"no SG_IO at all", "/dev/vda", false, ataIdentifyDevice, ErrorCodes::resInvalidRequestType, 0x77, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim.device(c.path).descriptorSense = c.descriptorSense;
        auto manager = openWith(c.path, amATADirect);
        TestATACommand command(c.code, c.code == ataIdentifyDevice ? ddIn : ddNone);
        // IDENTIFY returns one sector, so it needs both a buffer for it and a count of 1. The
        // diagnostic command moves no data and gets neither.
        if (c.code == ataIdentifyDevice)
        {
            command.setBufferSectors(1);
            command.setTFCount(1);
        }
        // This value shows whether the send wrote the registers. It survives only in the row where
        // the ioctl itself is refused; in the other rows it is replaced.
        command.FOutCurrent[ATACommand::regStatus] = 0x77; // from an earlier send
        EXPECT_EQ(manager->executeATACommandDirect(command), c.result);
        EXPECT_EQ(command.getStatus(), c.status);
        EXPECT_EQ(command.getError(), c.error);
        EXPECT_EQ(sim.received().size(), 1u);
    }
}

TEST_F(Transports, BufferedIdentifyTravelsThroughHDIO)
{
    for (bool descriptorSense : {false, true})
    {
        SCOPED_TRACE(descriptorSense ? "descriptor sense" : "fixed sense");
        sim.device("/dev/sda").descriptorSense = descriptorSense;
        auto manager = openWith("/dev/sda", amATAIndirect);
        ATACommandIdentifyDevice identify;
        EXPECT_EQ(manager->executeATACommandIndirect(identify), ErrorCodes::resOK);
        const auto& received = onlyCommand();
        EXPECT_EQ(received.request, static_cast<unsigned long>(HDIO_DRIVE_CMD));
        // The four bytes are command, sector number, feature and sector count. The data length is
        // taken from the last one, so the 0x01 there is what makes the kernel read one sector.
        EXPECT_EQ(received.hdio, hexBytes({0xEC, 0x01, 0x00, 0x01}));
        EXPECT_EQ(bytesOf(identify.getBuffer(), 512), disk.identify);
        EXPECT_EQ(identify.getStatus(), 0x50);
        EXPECT_FALSE(identify.hasError());
    }

    // Other commands give their sector count in both count places: the drive
    // sends as many sectors as the kernel reads.
    auto manager = openWith("/dev/sda", amATAIndirect);
    // Two sectors make the count visible in both places: the request becomes 20 02 00 02.
    TestATACommand read(ataReadSectors, ddIn);
    read.setBufferSectors(2);
    read.setTFCount(2);
    EXPECT_EQ(manager->executeATACommandIndirect(read), ErrorCodes::resOK);
    EXPECT_EQ(onlyCommand().hdio, hexBytes({0x20, 0x02, 0x00, 0x02}));
    EXPECT_EQ(read.getStatus(), 0x50);

    // SMART keeps its LBA low (here a log address) in the second place.
    sim.clearReceived();
    ATACommandSMART readLog(0xD5, ddIn);
    readLog.FInCurrent[ATACommand::regLBALow] = 0x01;
    // The result is not looked at, since only the form of the request matters here.
    manager->executeATACommandIndirect(readLog);
    // The two 01 bytes differ in meaning: the second byte is the log address set above, the fourth
    // is the sector count.
    EXPECT_EQ(onlyCommand().hdio, hexBytes({0xB0, 0x01, 0xD5, 0x01}));
}

TEST_F(Transports, BufferedRouteRefusesWhatHDIOCannotCarry)
{
    // One manager serves all the rows. As none of them may send anything, a single check of the
    // received list after the loop is enough.
    auto manager = openWith("/dev/sda", amATAIndirect);
    const struct
    {
        const char* name;
        EATACommandCode code;
        EDataDirection direction;
        bool is48Bit, isDMA;
        // Both are in sectors. A count of 2 with a buffer of 1 would let the kernel return more
        // than the buffer can hold.
        uint16_t count, buffer;
        // A 28-bit LBA is spread over four registers: 5 lands in LBA low, 0x100 sets LBA mid to 1,
        // and 0x1000000 sets bit 24, the lowest of the four bits kept in the device register.
        uint64_t lba;
        EResult result;
    } cases[] = {
        {"48-bit", ataReadSectorsExt, ddIn, true, false, 1, 1, 0, ErrorCodes::resInvalidRequestType},
        {"DMA", ataReadDMA, ddIn, false, true, 1, 1, 0, ErrorCodes::resInvalidRequestType},
        {"data out", ataWriteSectors, ddOut, false, false, 1, 1, 0, ErrorCodes::resInvalidRequestType},
        // The request has no LBA of its own but for SMART: the kernel sends 0.
        {"LBA low", ataReadSectors, ddIn, false, false, 1, 1, 5, ErrorCodes::resInvalidRequestType},
        {"LBA mid", ataReadSectors, ddIn, false, false, 1, 1, 0x100, ErrorCodes::resInvalidRequestType},
        {"LBA in the device register", ataReadSectors, ddIn, false, false, 1, 1, 0x1000000,
         ErrorCodes::resInvalidRequestType},
        {"data in without a count", ataIdentifyDevice, ddIn, false, false, 0, 1, 0, ErrorCodes::resInvalidRequestType},
        {"count larger than the buffer", ataIdentifyDevice, ddIn, false, false, 2, 1, 0,
         ErrorCodes::resInvalidParameter},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestATACommand command(c.code, c.direction, c.is48Bit, c.isDMA);
        command.setBufferSectors(c.buffer);
        command.setTFCount(c.count);
        command.setTFLBA(c.lba);
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(manager->executeATACommandIndirect(command), c.result);
        // Each refusal leaves a log line. No ioctl was made, so there is no error from the kernel
        // that could explain the result.
        EXPECT_FALSE(capture.lines().empty());
    }
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(Transports, BufferedATAErrors)
{
    for (bool descriptorSense : {false, true})
    {
        SCOPED_TRACE(descriptorSense ? "descriptor sense" : "fixed sense");
        sim.device("/dev/sda").descriptorSense = descriptorSense;
        auto manager = openWith("/dev/sda", amATAIndirect);
        TestATACommand command(ataExecuteDeviceDiagnostic, ddNone);
        TestSupport::ScopedLogCapture capture;
        const EResult result = manager->executeATACommandIndirect(command);
        // A command without data goes out as HDIO_DRIVE_TASK, whose seven bytes have room for the
        // LBA and device registers that HDIO_DRIVE_CMD lacks.
        EXPECT_EQ(onlyCommand().request, static_cast<unsigned long>(HDIO_DRIVE_TASK));
        EXPECT_EQ(onlyCommand().hdio, hexBytes({0x90, 0, 0, 0, 0, 0, 0}));
        if (descriptorSense)
        {
            // The kernel handed the registers back: the drive's verdict is in them.
            EXPECT_EQ(result, ErrorCodes::resOK);
            EXPECT_EQ(command.getStatus(), 0x51);
            EXPECT_EQ(command.getError(), 0x04);
        }
        else
        {
            // With fixed sense the ioctl fails with EIO and brings no registers, so the abort
            // appears as a transport error. The same abort gives resOK above, where the registers
            // came back.
            EXPECT_EQ(result, ErrorCodes::resIOError);
            EXPECT_EQ(manager->getLastError(), EIO);
            EXPECT_TRUE(capture.contains("ioctl ATA_PT failed for EXECUTE DEVICE DIAGNOSTIC (MS 0): 5 ("));
            EXPECT_EQ(command.getStatus(), 0); // unchanged
        }
    }

    auto bridge = openWith("/dev/sdb", amATAIndirect);
    ATACommandIdentifyDevice identify;
    // The bridge does not take HDIO requests. The check below shows that the request was made and
    // that the refusal did not come from the manager's own checks.
    EXPECT_EQ(bridge->executeATACommandIndirect(identify), ErrorCodes::resInvalidRequestType);
    EXPECT_EQ(onlyCommand().request, static_cast<unsigned long>(HDIO_DRIVE_CMD));
}

TEST_F(Transports, SMARTRequests)
{
    auto manager = openWith("/dev/sda", amATAIndirect);
    EXPECT_EQ(manager->smartEnableOperations(), ErrorCodes::resOK);
    EXPECT_EQ(onlyCommand().request, static_cast<unsigned long>(HDIO_DRIVE_TASK));
    // The bytes are command, feature, count, LBA low, mid, high and device. 4F and C2 in LBA mid
    // and high are the signature that SMART commands must carry.
    EXPECT_EQ(onlyCommand().hdio, hexBytes({0xB0, 0xD8, 0x00, 0x00, 0x4F, 0xC2, 0x00}));

    sim.clearReceived();
    Bytes identify;
    EXPECT_EQ(manager->smartIdentify(identify), ErrorCodes::resOK);
    // IDENTIFY returns data, so this helper uses the four-byte HDIO_DRIVE_CMD form and not the
    // task form of the calls around it.
    EXPECT_EQ(onlyCommand().hdio, hexBytes({0xEC, 0x01, 0x00, 0x01}));
    EXPECT_EQ(identify, disk.identify);

    // `exceeded` is the state of the simulated drive, and `reported` is what smartReturnStatus()
    // is expected to say about it.
    const struct { bool descriptorSense, exceeded, reported; } cases[] = {
        {true, false, false},
        {true, true, true},
        // Without descriptor sense the kernel cannot hand the registers back.
        {false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.descriptorSense << c.exceeded);
        sim.device("/dev/sda").descriptorSense = c.descriptorSense;
        sim.device("/dev/sda").smartThresholdExceeded = c.exceeded;
        sim.clearReceived();
        // Starts as the opposite of the expected answer, so the check passes only if the call
        // really writes to it.
        bool exceeded = !c.reported;
        EXPECT_EQ(manager->smartReturnStatus(&exceeded), ErrorCodes::resOK);
        EXPECT_EQ(exceeded, c.reported);
        EXPECT_EQ(onlyCommand().hdio, hexBytes({0xB0, 0xDA, 0x00, 0x00, 0x4F, 0xC2, 0x00}));
    }

    // A drive that rejects SMART fails the request itself.
    sim.device("/dev/sda").descriptorSense = true;
    // Without IDENTIFY data the simulated drive rejects the command. Descriptor sense had to be
    // switched on again because the last row of the table left it off.
    sim.device("/dev/sda").identify.clear();
    // executeATACommandIndirect() gives resOK when an abort comes back in the registers, as
    // BufferedATAErrors shows. This helper reports the rejection as resIOError, so its callers
    // need not look at the status.
    EXPECT_EQ(manager->smartEnableOperations(), ErrorCodes::resIOError);

    auto virtio = openWith("/dev/vda", amATAIndirect);
    EXPECT_EQ(virtio->smartEnableOperations(), ErrorCodes::resInvalidRequestType);
}

TEST_F(Transports, SMARTRegistersInATAPassThrough)
{
    // ATA PASS-THROUGH (16): protocol, flags, then feature, count, LBA low,
    // mid and high (each as high byte, low byte), device, command. SMART
    // carries its signature 4Fh/C2h in LBA mid and high; a reading
    // subcommand transfers one sector counted in the count register.
    const struct
    {
        uint8_t feature;
        bool reads;
    } subcommands[] = {
        {ATACommandSMART::smartReadData, true},
        {ATACommandSMART::smartReadThresholds, true},
        {ATACommandSMART::smartEnableOperations, false},
        {ATACommandSMART::smartReturnStatus, false},
    };
    for (const auto& c : subcommands)
    {
        SCOPED_TRACE(static_cast<unsigned>(c.feature));
        const uint8_t count = c.reads ? 0x01 : 0x00;
        const uint8_t protocol = c.reads ? 0x08 : 0x06; // PIO data-in, non-data

        auto direct = openWith("/dev/sda", amATADirect);
        sim.clearReceived();
        ATACommandSMART onDisk(c.feature, c.reads ? ddIn : ddNone);
        direct->executeATACommandDirect(onDisk);
        // Commands without data use the flags 0x24, which is 0x2E without 0x08 and 0x02: there is
        // no transfer direction and no length to take from the count. The request to return the
        // registers, 0x20, stays, because the answer of smartReturnStatus lies in them.
        EXPECT_EQ(onlyCommand().cdb, hexBytes({0x85, protocol, static_cast<uint8_t>(c.reads ? 0x2E : 0x24), 0x00,
                                               c.feature, 0x00, count, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0,
                                               0x00}));
        EXPECT_EQ(onlyCommand().sg.dxfer_len, c.reads ? 512u : 0u);

        auto bridge = openWith("/dev/sdb", amATAOverSCSI);
        sim.clearReceived();
        ATACommandSMART behindBridge(c.feature, c.reads ? ddIn : ddNone);
        bridge->performOperation(behindBridge);
        // ASSERT, because back() on the next line needs at least one element. The last request is
        // examined, and the test does not demand that it is the only one.
        ASSERT_FALSE(sim.received().empty());
        const Bytes& cdb = sim.received().back().cdb;
        ASSERT_EQ(cdb.size(), 16u);
        EXPECT_EQ(cdb[0], 0x85);
        EXPECT_EQ(cdb[1], protocol);
        // Compares bytes 3 to 12, from the feature to LBA high. The flags in byte 2 are left out
        // because the bridge route uses other ones, and so is the device register in byte 13.
        EXPECT_EQ(Bytes(cdb.begin() + 3, cdb.begin() + 13),
                  hexBytes({0x00, c.feature, 0x00, count, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2}));
        EXPECT_EQ(cdb[14], 0xB0);
    }
}

TEST_F(Transports, NVMeIdentifyController)
{
    auto manager = openWith("/dev/nvme0n1", amNVME);
    AlignedBuffer data;
    EXPECT_EQ(manager->nvmeIdentifyController(data), ErrorCodes::resOK);
    const auto& received = onlyCommand();
    EXPECT_EQ(received.request, static_cast<unsigned long>(NVME_IOCTL_ADMIN_CMD));
    // Opcode 0x06 is Identify. The value 1 in cdw10 selects the controller structure, which
    // belongs to no namespace, so nsid stays 0. The structure is 4096 bytes long.
    EXPECT_EQ(received.nvme.opcode, 0x06);
    EXPECT_EQ(received.nvme.nsid, 0u);
    EXPECT_EQ(received.nvme.cdw10, 1u);
    EXPECT_EQ(received.nvme.data_len, 4096u);
    // The kernel gets the address of the caller's own buffer. The buffer has to be sized before
    // the request is built, because resizing it later could move it.
    EXPECT_EQ(received.nvme.addr, reinterpret_cast<uintptr_t>(data.data()));
    EXPECT_EQ(received.nvme.timeout_ms, 10000u);

    ASSERT_EQ(data.size(), 4096u);
    const char* text = reinterpret_cast<const char*>(data.data());
    // Serial number, model and firmware are fields of fixed width at bytes 4, 24 and 64, padded
    // with spaces and not terminated by a zero.
    EXPECT_EQ(std::string(text + 4, 20), "S7DFNG0W700063      ");
    EXPECT_EQ(std::string(text + 24, 40), "3.2TB NVMe Gen4 U.2 SSD V               ");
    EXPECT_EQ(std::string(text + 64, 8), "DNA8DNA8");

    for (const char* path : {"/dev/sda", "/dev/vda"})
    {
        auto other = openWith(path, amSCSI);
        // These devices do not know the NVMe ioctl and answer ENOTTY, which becomes
        // resInvalidRequestType, as it does for SCSI commands sent to a device without SG_IO.
        EXPECT_EQ(other->nvmeIdentifyController(data), ErrorCodes::resInvalidRequestType) << path;
        EXPECT_EQ(other->getLastError(), ENOTTY);
    }
}

TEST_F(Transports, FirstATACommandLearnsTheRoute)
{
    const struct
    {
        const char* name;
        int sgioError;
        EResult result;
        // The learned route: -1 before the first command, 0 for SG_IO and 1 for the HDIO requests.
        int32_t mode;
        // The ioctls expected for the first and for the second command. After ENOTTY or EINVAL the
        // first command tries SG_IO and then HDIO, while the second goes straight to HDIO. EACCES
        // is no reason to change: it is returned to the caller, the mode becomes 0 and the next
        // command uses SG_IO again.
        std::vector<unsigned long> firstRequests, secondRequests;
    } cases[] = {
        {"SG_IO works", 0, ErrorCodes::resOK, 0, {SG_IO}, {SG_IO}},
        {"SG_IO unknown", ENOTTY, ErrorCodes::resOK, 1, {SG_IO, HDIO_DRIVE_CMD}, {HDIO_DRIVE_CMD}},
        {"SG_IO refuses the request", EINVAL, ErrorCodes::resOK, 1, {SG_IO, HDIO_DRIVE_CMD}, {HDIO_DRIVE_CMD}},
        {"SG_IO not permitted", EACCES, ErrorCodes::resAccessDenied, 0, {SG_IO}, {SG_IO}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim.device("/dev/sda").sgioError = c.sgioError;
        // A new manager for each row, since the learned mode belongs to the manager and would
        // otherwise hide the first attempt.
        auto manager = openWith("/dev/sda", amATADirect);
        EXPECT_EQ(manager->getATAMode(), -1);
        // The order matters: the first pass learns the mode and the second one relies on it, with
        // the same manager but a new command.
        for (const auto* expected : {&c.firstRequests, &c.secondRequests})
        {
            sim.clearReceived();
            ATACommandIdentifyDevice identify;
            EXPECT_EQ(manager->performOperation(identify), c.result);
            EXPECT_EQ(manager->getATAMode(), c.mode);
            std::vector<unsigned long> requests;
            for (const auto& received : sim.received())
                requests.push_back(received.request);
            EXPECT_EQ(requests, *expected);
            if (c.result == ErrorCodes::resOK)
            {
                EXPECT_EQ(bytesOf(identify.getBuffer(), 512), disk.identify);
            }
        }
    }
}

TEST_F(Transports, ATAOverSCSIThroughABridge)
{
    auto manager = openWith("/dev/sdb", amATAOverSCSI);
    EXPECT_EQ(manager->getDeviceType(), dtATAOverSCSI);
    EXPECT_EQ(manager->getDeviceNumber(), 0);

    ATACommandIdentifyDevice master;
    EXPECT_EQ(manager->performOperation(master), ErrorCodes::resOK);
    EXPECT_EQ(master.getMasterSlave(), msMaster); // from the device number
    // The flags are 0x0E here, against 0x2E on the direct route: the bridge is not asked to return
    // the registers after a successful command.
    EXPECT_EQ(onlyCommand().cdb, hexBytes({0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0xEC, 0}));
    EXPECT_EQ(bytesOf(master.getBuffer(), 512), bridged.identify);
    EXPECT_FALSE(master.hasError());

    // No second drive behind this bridge: the slave answer is an error.
    sim.clearReceived();
    ATACommandIdentifyDevice slave;
    // An explicit choice of drive takes precedence over the device number, which would have made
    // this command go to the master.
    slave.setMasterSlave(msSlave);
    EXPECT_EQ(manager->performOperation(slave), ErrorCodes::resOK);
    // Byte 13 is the device register, in which 0x10 selects the second drive.
    EXPECT_EQ(onlyCommand().cdb[13], 0x10);
    // The transfer completed, so the result is resOK. The failure shows only in the status, for
    // which 0x81 is filled in.
    EXPECT_EQ(slave.getStatus(), 0x81);

    sim.device("/dev/sdb").slaveIdentify = disk.identify;
    ATACommandIdentifyDevice secondDrive;
    secondDrive.setMasterSlave(msSlave);
    EXPECT_EQ(manager->performOperation(secondDrive), ErrorCodes::resOK);
    EXPECT_EQ(bytesOf(secondDrive.getBuffer(), 512), disk.identify);

    // The vendor form is unknown to this bridge.
    sim.clearReceived();
    ATACommandIdentifyDevice vendor;
    EXPECT_EQ(manager->performATAOverSCSI_CC(vendor), ErrorCodes::resOK);
    // This form is a 10-byte CDB with the sector count in byte 3, the device in byte 7 and the ATA
    // command in byte 8.
    EXPECT_EQ(onlyCommand().cdb, hexBytes({0xCC, 0x00, 0x00, 0x01, 0, 0, 0, 0x00, 0xEC, 0x00}));
    EXPECT_EQ(vendor.getStatus(), 0x81);

    // Without a device number a command must say which drive it is for.
    auto scsi = openWith("/dev/sdb", amSCSI);
    ATACommandIdentifyDevice undecided;
    EXPECT_EQ(scsi->performATAOverSCSI(undecided), ErrorCodes::resInvalidConfiguration);
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(Transports, OperationsAreRoutedByTheirType)
{
    // Carries an operation type that the manager has no handler for. This gives resNotImplemented,
    // not a wrong parameter.
    class OddOperation : public Operation
    {
    public:
        OddOperation() : Operation(static_cast<EOperationType>(7)) {}
    };
    // Claims to be a SCSI operation without deriving from SCSICommand. The type value alone must
    // not be trusted when the manager turns the operation into a command, hence
    // resInvalidParameter.
    class Mislabelled : public Operation
    {
    public:
        Mislabelled() : Operation(otSCSI) {}
    };
    auto manager = openWith("/dev/sdb", amSCSI);
    OddOperation odd;
    EXPECT_EQ(manager->performOperation(odd), ErrorCodes::resNotImplemented);
    Mislabelled mislabelled;
    EXPECT_EQ(manager->performOperation(mislabelled), ErrorCodes::resInvalidParameter);
    EXPECT_TRUE(sim.received().empty());

    SCSICommandInquiry inquiryCommand;
    EXPECT_EQ(manager->performOperation(inquiryCommand), ErrorCodes::resOK);
    EXPECT_EQ(onlyCommand().cdb[0], 0x12);
}

TEST_F(Transports, OpeningAndOwningTheDescriptor)
{
    // add() returns the new simulated device, so its behaviour can be set in the same statement.
    // One refuses write access, the other refuses to be opened at all.
    sim.add("/dev/sdr", SimulatedDevice::libataDisk(disk)).readOnly = true;
    sim.add("/dev/sdx", SimulatedDevice::libataDisk(disk)).openError = EACCES;
    const struct
    {
        const char* path;
        bool exclusive;
        EResult result;
        // What was granted, not what was asked for. Opening the read-only disk exclusively
        // succeeds with neither exclusive nor write access, so a caller that needs them has to ask
        // the manager after open().
        bool flags[4]; // exclusive, write, read, query
    } cases[] = {
        {"/dev/sda", false, ErrorCodes::resOK, {false, true, true, true}},
        {"/dev/sda", true, ErrorCodes::resOK, {true, true, true, true}},
        {"/dev/sdr", true, ErrorCodes::resOK, {false, false, true, true}},
        {"/dev/sdx", false, ErrorCodes::resAccessDenied, {false, false, false, false}},
        {"/dev/none", false, ErrorCodes::resNotFound, {false, false, false, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path << (c.exclusive ? " exclusive" : ""));
        {
            DeviceOperationManagerLinux manager;
            manager.setPresetAccessMethod(amATADirect);
            EXPECT_EQ(manager.open(c.path, c.exclusive), c.result);
            EXPECT_EQ(manager.isExclusive(), c.flags[0]);
            EXPECT_EQ(manager.hasWriteAccess(), c.flags[1]);
            EXPECT_EQ(manager.hasReadAccess(), c.flags[2]);
            EXPECT_EQ(manager.hasQueryAccess(), c.flags[3]);
            EXPECT_EQ(manager.getHandle() >= 0, c.result == ErrorCodes::resOK);
            // The path is remembered even when the open failed.
            EXPECT_EQ(manager.getPath(), c.path);
            if (c.result == ErrorCodes::resOK)
            {
                // A manager holds one device at a time. The refused second open must not disturb
                // the first, and the count after the block shows that no descriptor is left over.
                EXPECT_EQ(manager.open(c.path, c.exclusive), ErrorCodes::resBusy);
            }
        }
        EXPECT_EQ(sim.openDescriptors(), 0u); // the manager closed what it opened
    }

    // A device that no route reaches: the open fails and closes again.
    DeviceOperationManagerLinux unprobed;
    EXPECT_EQ(unprobed.open("/dev/vda", false), ErrorCodes::resInvalidRequestType);
    EXPECT_EQ(unprobed.getHandle(), -1);
    EXPECT_EQ(unprobed.getAccessMethod(), amNoPassThrough);
    EXPECT_EQ(sim.openDescriptors(), 0u);

    // An adopted descriptor stays the caller's.
    const int fd = sim.open("/dev/vda", O_RDONLY);
    {
        DeviceOperationManagerLinux adopted;
        adopted.setPresetAccessMethod(amNVME);
        // With a preset, adopting a descriptor needs no probe, so even a virtio disk is accepted
        // as NVMe here.
        EXPECT_EQ(adopted.setHandle("/dev/vda", fd, false, false, true, true), ErrorCodes::resOK);
        EXPECT_EQ(adopted.getDeviceType(), dtNVME);
        EXPECT_EQ(adopted.getHandle(), fd);
    }
    // Still 1 after the adopting manager has been destroyed: a descriptor passed to setHandle() is
    // not closed by the manager.
    EXPECT_EQ(sim.openDescriptors(), 1u);
    DeviceOperationManagerLinux refused;
    // Without a preset the probe fails as it did for open(). The manager lets go of the descriptor
    // and goes back to -1, but does not close it.
    EXPECT_EQ(refused.setHandle("/dev/vda", fd, false, false, true, true), ErrorCodes::resInvalidRequestType);
    EXPECT_EQ(refused.getHandle(), -1);
    EXPECT_EQ(sim.openDescriptors(), 1u);
    sim.close(fd);
}

TEST_F(Transports, PresetsSetTheRouteWithoutSendingAnything)
{
    // The routes of type dtATA and dtATAOverSCSI start with device number 0, which stands for the
    // master. The others have no such number and keep -1.
    const struct { int32_t preset; EDeviceType type; int32_t deviceNumber; } cases[] = {
        {1, dtATA, 0}, {2, dtATA, 0}, {3, dtSCSI, -1}, {4, dtATAOverSCSI, 0}, {5, dtNVME, -1},
        {6, dtNVMEOverSCSI, -1}, {7, dtAsmediaNVMEOverSCSI, -1}, {8, dtATAOverSCSI, 0}, {9, dtATAOverSCSI, 0},
    };
    for (const auto& c : cases)
    {
        DeviceOperationManagerLinux manager;
        manager.setPresetAccessMethod(c.preset);
        // Nearly all of these routes do not suit this disk, yet the open succeeds: a preset is
        // taken as given and is not checked against the device.
        EXPECT_EQ(manager.open("/dev/sda", false), ErrorCodes::resOK) << c.preset;
        EXPECT_EQ(manager.getDeviceType(), c.type) << c.preset;
        EXPECT_EQ(manager.getAccessMethod(), c.preset) << c.preset;
        EXPECT_EQ(manager.getDeviceNumber(), c.deviceNumber) << c.preset;
    }
    // Nothing clears the list in this test, so this one check covers all nine opens.
    EXPECT_TRUE(sim.received().empty());
}
