/*
 * Checks how the strings sysfs shows for a drive are replaced by those the drive reports itself,
 * over ATA, a USB bridge and NVMe, and how media serial numbers and the kernel's copies of
 * identify data are read. The fixture supplies a made-up sysfs tree and simulated devices. A test
 * registers a node with its answers, runs the identification on the node and a sysfs path, and
 * compares the strings. The simulator's list of received requests shows which route was taken, so
 * it is cleared where an earlier run would have left entries in it.
 */
#include "devices/Linux/HardwareIdentification.h"
#include "devices/Linux/HardwareStrings.h"
#include "devices/Linux/MediaSerial.h"

#include "core/StringUtils.h"
#include "devop/ATAStrings.h"
#include "platform/SysRoot.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/HardwareIdentity.h"
#include "tests/support/SimulatedMachineTest.h"
#include "tests/support/SysfsParents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Devices;
using Devices::Linux::HardwareIdentification;
using ErrorCodes::EResult;
using TestSupport::SimulatedDevice;
using TestSupport::Requests;
using Bytes = std::vector<uint8_t>;
namespace SysfsParents = TestSupport::SysfsParents;

namespace
{

// Initialised from top to bottom, so a parent path has to stand above the disk path built from it.
// The fixture creates its disks below the same parents, which keeps the paths passed to the
// identification in step with the tree.
const std::string libataParent = SysfsParents::sataDevice(1);
const std::string libataDisk = libataParent + "/block/sda";
const std::string usbParent = SysfsParents::usbDisk();
const std::string usbBlockDisk = usbParent + "/block/sdb";
const std::string nvmeControllerNode = SysfsParents::nvmeController(0);
const std::string nvmeDisk = nvmeControllerNode + "/block/nvme0n1";
const std::string virtioBlockDisk = SysfsParents::virtioDevice(1) + "/block/vda";

using TestSupport::identifyWordsText;
using TestSupport::requestNames;

using Strings = TestSupport::HardwareIdentity;

// Takes the strings by value and lets identify change that copy in place, so one constant
// descriptor can serve several runs and also be the expected result when nothing may change.
Strings identified(HardwareIdentification& identification, Strings strings)
{
    identification.identify(strings.vendor, strings.model, strings.serial, strings.revision, strings.bus);
    return strings;
}

// What sysfs shows for a SATA disk before the drive is asked.
const Strings sataDescriptor{"ATA", "FUJITSU MHY2120B", "", "000D", btSATA};

// Prepares the sysfs side of five disks. The device nodes are added by the tests, since what a
// node answers, or whether it opens, is what differs between them.
class Identification : public TestSupport::SimulatedMachineTest
{
protected:
    void SetUp() override
    {
        // The two numbers after the parent are the major and minor device numbers. The tests
        // repeat them when they add the node, for instance 8 and 16 for /dev/sdb.
        disk("sda", libataParent, 8, 0);
        disk("sdb", usbParent, 8, 16);
        disk("nvme0n1", nvmeControllerNode, 259, 0);
        disk("vda", SysfsParents::virtioDevice(1), 254, 0);
        disk("loop0", "", 7, 0);
        // SCSI peripheral type 0 is a disk. The test for optical drives overwrites this file with
        // 5, the type of CD and DVD drives.
        sysfs.setFile(std::string("/sys") + libataParent + "/type", "0\n");
        sysfs.setFile(std::string("/sys") + usbParent + "/type", "0\n");
    }

    // The copy of IDENTIFY data the kernel's ATA layer keeps for sda.
    void keepLibataCopy(const Bytes& identify, const char* kind = "ata")
    {
        // The port number has to be the one libataParent was built with, otherwise the copy would
        // belong to a different device than sda.
        sysfs.libataIdentifyCopy(SysfsParents::sataPort(1), 1, identify, kind);
    }

    // Takes std::string and not const char*, so that a text with a NUL inside arrives whole. The
    // newline is added because sysfs attributes end with one.
    void controllerStrings(const std::string& model, const std::string& serial, const std::string& firmware)
    {
        sysfs.setFile(std::string("/sys") + nvmeControllerNode + "/model", model + "\n");
        sysfs.setFile(std::string("/sys") + nvmeControllerNode + "/serial", serial + "\n");
        sysfs.setFile(std::string("/sys") + nvmeControllerNode + "/firmware_rev", firmware + "\n");
    }

    const Bytes inquiry = TestSupport::standardInquiry();
};

struct KnownDrive
{
    const char* file; // in ata-smart-blobs/, or the raw block in ata-identify/
    const char* model;
    const char* serial;
    const char* firmware;
};

// What each saved drive reports about itself; the file names are what the
// saving tool saw and one of them is wrong (the Toshiba's firmware).
const KnownDrive knownDrives[] = {
    {"libatasmart_FUJITSU_MHY2120BH--0084000D", "FUJITSU MHY2120BH", "K434T81257SL", "0084000D"},
    {"libatasmart_FUJITSU_MHY2120BH--0085000B", "FUJITSU MHY2120BH", "K430T7C2F50K", "0085000B"},
    {"libatasmart_FUJITSU_MHY2250BH--0085000B", "FUJITSU MHY2250BH", "K432T81269H2", "0085000B"},
    {"libatasmart_FUJITSU_MHZ2160BH_G1--0084000A", "FUJITSU MHZ2160BH G1", "K60WT8828LCB", "0084000A"},
    {"libatasmart_INTEL_SSDSA2CW120G3--4PC10302", "INTEL SSDSA2CW120G3", "CVPR109301UZ120LGN", "4PC10302"},
    {"libatasmart_INTEL_SSDSA2MH080G1GC--045C8820", "INTEL SSDSA2MH080G1GC", "CVEM842101HD080DGN", "045C8820"},
    {"libatasmart_MCCOE64GEMPP--2.9.09", "MCCOE64GEMPP", "SE808N0608", "2.9.09"},
    {"libatasmart_Maxtor_96147H8--BAC51KJ0", "Maxtor 96147H8", "N80BR8EC", "BAC51KJ0"},
    {"libatasmart_Maxtor_96147H8--BAC51KJ0--2", "Maxtor 96147H8", "N80BR8EC", "BAC51KJ0"},
    {"libatasmart_SAMSUNG_HD501LJ--CR100-12", "SAMSUNG HD501LJ", "S0MUJ1NQ110060", "CR100-12"},
    {"libatasmart_SAMSUNG_MMCQE28G8MUP--0VA_VAM08L1Q", "SAMSUNG MMCQE28G8MUP-0VA", "SE837A6888", "VAM08L1Q"},
    {"libatasmart_SAMSUNG_MP0804H--UE100-14", "SAMSUNG MP0804H", "S042J10XC22323", "UE100-14"},
    {"libatasmart_ST320410A--3.39", "ST320410A", "5FB3QF34", "3.39"},
    {"libatasmart_ST9100821AS--3.CME", "ST9100821AS", "5NJ0R13A", "3.CME"},
    {"libatasmart_ST9160821AS--3.CLH", "ST9160821AS", "5MAC2QTA", "3.CLH"},
    {"libatasmart_TOSHIBA_MK1651GSY--38IGT0G5T", "TOSHIBA MK1651GSY", "38IGT0G5T", "LD001D"},
    {"libatasmart_WDC_WD2500JB--00REA0-20.00K20", "WDC WD2500JB-00REA0", "WD-WMANK4051741", "20.00K20"},
    {"libatasmart_WDC_WD2500JS-75NCB3--10.02E04", "WDC WD2500JS-75NCB3", "WD-WCANKH572006", "10.02E04"},
    {"libatasmart_WDC_WD5000AAKS--00TMA0-12.01C01", "WDC WD5000AAKS-00TMA0", "WD-WCAPW0493929", "12.01C01"},
    {"fwupd_Samsung_SSD_860_EVO_500GB.bin", "Samsung SSD 860 EVO 500GB", "S3Z1NB0K862928X", "RVT01B6Q"},
};

// rfind with position 0 matches only at the start of the name, so this is a prefix test. Names
// with the prefix are SMART blobs from which the IDENTIFY block is taken, and the others are read
// as the raw block.
Bytes identifyOf(const KnownDrive& drive)
{
    const std::string name = drive.file;
    if (name.rfind("libatasmart_", 0) == 0)
        return TestSupport::readAtaSmartBlob(name).identify;
    return TestSupport::readFixtureBytes("ata-identify/" + name);
}

} // namespace

TEST_F(Identification, RealDrivesThroughCommandsAndThroughTheKernelsCopy)
{
    // The table has 19 rows for SMART blobs and one for the raw block, which is the + 1. A blob
    // added to the fixtures without a row here fails the test at this point.
    ASSERT_EQ(std::size(knownDrives), TestSupport::ataSmartBlobNames().size() + 1);
    for (const KnownDrive& drive : knownDrives)
    {
        SCOPED_TRACE(drive.file);
        const Bytes identify = identifyOf(drive);
        ASSERT_EQ(identify.size(), 512u);
        // The descriptor passed in is the same for each drive, so these strings can come only from
        // the IDENTIFY block. The vendor has to end up empty: "ATA" in sysfs is not the maker's
        // name, and the model text already holds that.
        const Strings expected{"", drive.model, drive.serial, drive.firmware, btSATA};

        // Without the kernel's copy the drive is asked: the probe, then SMART.
        node("/dev/sda", SimulatedDevice::libataDisk(identify), 8, 0);
        sim.clearReceived();
        {
            HardwareIdentification identification(root, "/dev/sda", libataDisk);
            EXPECT_EQ(identified(identification, sataDescriptor), expected);
            // The number after SG_IO is the operation code in hexadecimal; 85 is ATA PASS-THROUGH
            // (16). Comparing the complete list also catches requests sent twice or in another
            // order.
            EXPECT_EQ(requestNames(sim.received()), (Requests{"SG_IO 85", "HDIO_TASK", "HDIO_CMD"}));
            // The block can be fetched as a whole after identify, with its bytes in the order the
            // drive sent them.
            Bytes kept(512);
            EXPECT_EQ(identification.getIdentifyData(kept.data()), ErrorCodes::resOK);
            EXPECT_EQ(kept, identify);
        }

        // With the copy nothing is sent.
        keepLibataCopy(identify);
        sim.clearReceived();
        // A new object, so that nothing remembered from the run above can stand in for the
        // kernel's copy.
        HardwareIdentification identification(root, "/dev/sda", libataDisk);
        EXPECT_EQ(identified(identification, sataDescriptor), expected);
        EXPECT_TRUE(sim.received().empty());
        Bytes kept(512);
        EXPECT_EQ(identification.getIdentifyData(kept.data()), ErrorCodes::resOK);
        EXPECT_EQ(kept, identify);
        // The fixture is set up once for the whole loop. Without this removal the next drive would
        // find a copy in sysfs and the first half of its round would send no request.
        std::filesystem::remove(folder.path() + "/sys/class/ata_device/dev1.0");
    }
}

TEST_F(Identification, DriveBehindASATBridge)
{
    const Bytes identify = TestSupport::readAtaSmartBlob("libatasmart_WDC_WD5000AAKS--00TMA0-12.01C01").identify;
    node("/dev/sdb", SimulatedDevice::usbSATBridge(identify, inquiry), 8, 16);
    HardwareIdentification identification(root, "/dev/sdb", usbBlockDisk);
    // The bridge has cut the drive's name to fit the INQUIRY fields: eight characters went to the
    // vendor, "WDC WD50", and the rest to the model. The revision kept four characters of
    // "12.01C01". Identification has to join the name again and empty the vendor, while the bus
    // stays USB although a SATA drive lies behind it.
    const Strings descriptor{"WDC WD50", "00AAKS-00TMA0", "", "12.0", btUSB};
    EXPECT_EQ(identified(identification, descriptor),
              (Strings{"", "WDC WD5000AAKS-00TMA0", "WD-WCAPW0493929", "12.01C01", btUSB}));
    // The probe's INQUIRY and both SAT positions, then IDENTIFY; no SMART request over USB.
    EXPECT_EQ(requestNames(sim.received()), (Requests{"SG_IO 12", "SG_IO 85", "SG_IO 85", "SG_IO 85"}));

    // An older drive whose word 2 is zero does not pass the probe's SAT test:
    // the bridge is taken for plain SCSI and nothing carries IDENTIFY to it.
    const Bytes old = TestSupport::readAtaSmartBlob("libatasmart_ST320410A--3.39").identify;
    // Replaces the drive behind the same node. The second identification object is needed because
    // the first one belongs to the earlier drive.
    node("/dev/sdb", SimulatedDevice::usbSATBridge(old, inquiry), 8, 16);
    HardwareIdentification oldDrive(root, "/dev/sdb", usbBlockDisk);
    EXPECT_EQ(identified(oldDrive, descriptor), descriptor);
}

TEST_F(Identification, NVMeStrings)
{
    const std::vector<TestSupport::NvmeController> controllers = TestSupport::readNvmeControllers();
    // Without this check an empty fixture would let the loop run zero times and the test pass.
    ASSERT_FALSE(controllers.empty());
    for (const TestSupport::NvmeController& controller : controllers)
    {
        SCOPED_TRACE(controller.name);
        // NVMe pads these fixed-width fields with blanks, so the expected texts are trimmed. The
        // bus is part of the result too: it goes from btOther to btNVME once NVMe strings are
        // found.
        const Strings expected{"", Utils::trimWhitespace(controller.model), Utils::trimWhitespace(controller.serial),
                               Utils::trimWhitespace(controller.firmware), btNVME};
        const Strings descriptor{"", "descriptor model", "descriptor serial", "rev", btOther};

        // Through the admin command: the probe's and the identify's, with one manager.
        node("/dev/nvme0n1", SimulatedDevice::nvmeNamespace(TestSupport::nvmeIdentifyControllerData(controller)), 259,
             0);
        sim.clearReceived();
        {
            HardwareIdentification identification(root, "/dev/nvme0n1", nvmeDisk);
            EXPECT_EQ(identified(identification, descriptor), expected);
            // One request belongs to the probe and one to the identify. Strings left in sysfs by
            // the previous round belong to another controller, so taking them by mistake would not
            // go unnoticed.
            EXPECT_EQ(requestNames(sim.received()), (Requests{"NVME", "NVME"}));
            // The object still exists here, so the device must have been closed by the end of the
            // call and not by the destructor.
            EXPECT_EQ(sim.openDescriptors(), 0u);
            sim.clearReceived();
            // A second call on the same object gives the same strings from what it remembers and
            // sends nothing.
            EXPECT_EQ(identified(identification, descriptor), expected);
            EXPECT_TRUE(sim.received().empty());
        }

        // Without privileges: the controller's strings in sysfs, as the kernel keeps them.
        controllerStrings(controller.model, controller.serial, controller.firmware);
        // Two ways to lack privileges are tried: first the node cannot be opened at all, then it
        // opens but the admin command is refused. Both have to fall back to sysfs, and each needs
        // a new object because an earlier one would answer from memory.
        sim.device("/dev/nvme0n1").openError = EACCES;
        HardwareIdentification unprivileged(root, "/dev/nvme0n1", nvmeDisk);
        EXPECT_EQ(identified(unprivileged, descriptor), expected);
        sim.device("/dev/nvme0n1").openError = 0;
        sim.device("/dev/nvme0n1").nvmeError = EACCES;
        HardwareIdentification refused(root, "/dev/nvme0n1", nvmeDisk);
        EXPECT_EQ(identified(refused, descriptor), expected);
    }
}

TEST_F(Identification, NVMeStringsFromASavedMachine)
{
    TestSupport::TempDir saved;
    TestSupport::unpackFixtureArchive("nvme-sysfs/libnvme_tree-pcie.tar.xz", saved.path());
    // A root of its own, so the paths below are looked up in the unpacked tree and not in the one
    // the fixture builds.
    const Platform::SysRoot machine(saved.path());
    const struct
    {
        const char* sysPath;
        Strings expected;
    } cases[] = {
        {"/devices/pci0214:90/0214:90:00.0/nvme/nvme0/nvme0n1",
         {"", "3.2TB NVMe Gen4 U.2 SSD V", "S7DFNG0W700063", "DNA8DNA8", btNVME}},
        // A namespace shared by two controllers hangs below its subsystem.
        {"/devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1",
         {"", "3.2TB NVMe Gen4 U.2 SSD III", "S6RTNE0R900057", "REV.SN66", btNVME}},
    };
    // The node refuses to open, which leaves sysfs as the only source. Both rows use this one
    // node, so the sysfs path alone decides which drive is found.
    sim.add("/dev/nvme", SimulatedDevice::virtioDisk()).openError = EACCES;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sysPath);
        HardwareIdentification identification(machine, "/dev/nvme", c.sysPath);
        // The strings passed in are dummies, so one that was not replaced shows up in the
        // comparison.
        EXPECT_EQ(identified(identification, Strings{"", "x", "y", "z", btOther}), c.expected);
    }
}

TEST_F(Identification, BlankBlocksDoNotReplaceGoodStrings)
{
    const Bytes good = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D").identify;
    const Bytes blank(512, 0);

    // A blank copy in sysfs: the drive is asked instead.
    keepLibataCopy(blank);
    node("/dev/sda", SimulatedDevice::libataDisk(good), 8, 0);
    {
        HardwareIdentification identification(root, "/dev/sda", libataDisk);
        EXPECT_EQ(identified(identification, sataDescriptor),
                  (Strings{"", "FUJITSU MHY2120BH", "K434T81257SL", "0084000D", btSATA}));
    }

    // A drive that answers every route with a blank block leaves the descriptor's strings.
    node("/dev/sda", SimulatedDevice::libataDisk(blank), 8, 0);
    // The blank copy from above is still in sysfs, so this run goes through the whole chain: the
    // copy, SMART IDENTIFY, then IDENTIFY. A blank answer moves on to the next route, and after
    // the last one the strings stay as they were.
    sim.clearReceived();
    {
        TestSupport::ScopedLogCapture capture;
        HardwareIdentification identification(root, "/dev/sda", libataDisk);
        EXPECT_EQ(identified(identification, sataDescriptor), sataDescriptor);
        // SMART IDENTIFY and then IDENTIFY itself were tried.
        EXPECT_EQ(requestNames(sim.received()), (Requests{"SG_IO 85", "HDIO_TASK", "HDIO_CMD", "SG_IO 85"}));
        EXPECT_TRUE(capture.contains("SMART IDENTIFY on /dev/sda returned a blank block"));
        EXPECT_TRUE(capture.contains("IDENTIFY from /dev/sda returned a blank block"));
    }

    // An NVMe controller without a model: the kernel's strings, or nothing.
    TestSupport::NvmeController nameless;
    // Only the model is left unset. A serial number and a firmware revision do not make the answer
    // usable: it is dropped as a whole, and the bus stays btOther as well.
    nameless.serial = "S1";
    nameless.firmware = "F1";
    node("/dev/nvme0n1", SimulatedDevice::nvmeNamespace(TestSupport::nvmeIdentifyControllerData(nameless)), 259, 0);
    const Strings descriptor{"", "descriptor model", "descriptor serial", "rev", btOther};
    {
        HardwareIdentification identification(root, "/dev/nvme0n1", nvmeDisk);
        EXPECT_EQ(identified(identification, descriptor), descriptor);
    }
    // With the same nameless answer from the controller, strings in sysfs are now enough to fill
    // in the result and set the bus to btNVME.
    controllerStrings("Kernel Model", "K1", "KF1");
    HardwareIdentification identification(root, "/dev/nvme0n1", nvmeDisk);
    EXPECT_EQ(identified(identification, descriptor), (Strings{"", "Kernel Model", "K1", "KF1", btNVME}));
}

TEST_F(Identification, DriveTextsEndAtTheirFirstNul)
{
    using namespace std::string_literals;
    const Strings descriptor{"", "descriptor model", "descriptor serial", "rev", btOther};

    // NVMe through the admin command.
    TestSupport::NvmeController controller;
    // The s suffix keeps the bytes behind the NUL. A plain literal would already end there when
    // converted to std::string, and the test would prove nothing.
    controller.model = "NVMe Model\0stale bytes"s;
    controller.serial = "S123\0X"s;
    controller.firmware = "F1\0\0F2"s;
    node("/dev/nvme0n1", SimulatedDevice::nvmeNamespace(TestSupport::nvmeIdentifyControllerData(controller)), 259, 0);
    {
        HardwareIdentification identification(root, "/dev/nvme0n1", nvmeDisk);
        EXPECT_EQ(identified(identification, descriptor), (Strings{"", "NVMe Model", "S123", "F1", btNVME}));
    }
    // NVMe through the kernel's copy of the controller's strings.
    controllerStrings("Kernel Model\0junk"s, " K1 \0junk"s, "KF1\0"s);
    sim.device("/dev/nvme0n1").openError = EACCES;
    {
        HardwareIdentification identification(root, "/dev/nvme0n1", nvmeDisk);
        EXPECT_EQ(identified(identification, descriptor), (Strings{"", "Kernel Model", "K1", "KF1", btNVME}));
    }

    // ATA IDENTIFY: the texts are byte-swapped words.
    Bytes identify = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D").identify;
    // ATA stores the first character of each pair in the high byte of the word, which i ^ 1
    // produces by swapping 0 with 1, 2 with 3 and so on. For "ATA Model" the "A" lands in the
    // second byte of the field and the "T" in the first. Positions past the text are filled with
    // blanks, the padding ATA uses.
    const auto putATAText = [&identify](DevOp::IdentifyField field, const std::string& text) {
        for (size_t i = 0; i < field.wordCount * 2u; ++i)
            identify[field.firstWord * 2u + (i ^ 1u)] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
    };
    putATAText(DevOp::identifyModel, "ATA Model\0junk"s);
    putATAText(DevOp::identifySerial, "A1\0junk"s);
    // Has to follow both changes to the block, since the copy is made from the bytes as they are
    // at this call.
    keepLibataCopy(identify);
    {
        HardwareIdentification identification(root, "/dev/sda", libataDisk);
        const Strings strings = identified(identification, sataDescriptor);
        EXPECT_EQ(strings.model, "ATA Model");
        EXPECT_EQ(strings.serial, "A1");
    }

    // INQUIRY as the kernel's SCSI layer shows it, and the unit serial number page.
    sysfs.scsiStrings(usbParent, "VEND\0OR"s, "USB Model\0junk"s, "R1\0");
    sysfs.setFile("/sys" + usbParent + "/vpd_pg80", TestSupport::unitSerialPage("U1\0junk"s));
    // Calls the sysfs reader directly, without an identification object or a device node, so just
    // the files written above count.
    const Devices::Linux::HardwareStrings strings = Devices::Linux::readHardwareStrings(root, usbBlockDisk, "usb");
    EXPECT_EQ(strings.FVendor, "VEND");
    EXPECT_EQ(strings.FModel, "USB Model");
    EXPECT_EQ(strings.FRevision, "R1");
    EXPECT_EQ(strings.FSerial, "U1");
}

TEST_F(Identification, OnlyABlockWithoutWordTwoAndModelIsBlank)
{
    // Word 2 (specific configuration) is 0 in many older drives' blocks; a
    // bridge without a drive gives no model either.
    const Bytes real = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D").identify;
    // Word 2 lies in bytes 4 and 5, low byte first: 0xC837 puts 0x37 into byte 4 and 0xC8 into
    // byte 5. The block comes in by value, so the real one stays intact for the other rows.
    const auto withWordTwo = [](Bytes block, uint16_t value) {
        block[4] = static_cast<uint8_t>(value);
        block[5] = static_cast<uint8_t>(value >> 8);
        return block;
    };
    const auto withoutModel = [](Bytes block) {
        for (size_t i = 0; i < DevOp::identifyModel.wordCount * 2u; ++i)
            block[DevOp::identifyModel.firstWord * 2u + i] = ' ';
        return block;
    };
    // A block is blank only when word 2 is zero and the model is missing too. The row with 0x3700
    // has a zero in byte 4 and 0x37 in byte 5, so a test of the low byte alone would fail it. The
    // model tells which source was used: a blank block keeps the descriptor's "FUJITSU MHY2120B",
    // a real one gives the name with its final H, and a block that counts without having a model
    // gives an empty text.
    const struct
    {
        const char* name;
        Bytes block;
        bool blank;
        const char* model; // what identify then reports
    } cases[] = {
        {"all zero", Bytes(512, 0), true, "FUJITSU MHY2120B"},
        {"word 2 zero, blanks for a model", withWordTwo(withoutModel(real), 0), true, "FUJITSU MHY2120B"},
        {"word 2 zero, a model", withWordTwo(real, 0), false, "FUJITSU MHY2120BH"},
        {"word 2 set, no model", withWordTwo(withoutModel(real), 0xC837), false, ""},
        {"word 2 set, high byte only", withWordTwo(withoutModel(real), 0x3700), false, ""},
        {"a real block", real, false, "FUJITSU MHY2120BH"},
    };
    // The address comparison below is true for the first row only. That row creates the entries of
    // the kernel's copy, and the later rows just rewrite its id file under the full path.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Devices::Linux::isBlankATAIdentify(c.block.data()), c.blank);
        // Through the kernel's copy, with a drive that has nothing better to say.
        if (&c == cases)
            keepLibataCopy(c.block);
        else
            sysfs.setFile("/sys" + SysfsParents::sataPort(1) + "/link1/dev1.0/ata_device/dev1.0/id",
                          identifyWordsText(c.block));
        node("/dev/sda", SimulatedDevice::libataDisk(Bytes(512, 0)), 8, 0);
        HardwareIdentification identification(root, "/dev/sda", libataDisk);
        EXPECT_EQ(identified(identification, sataDescriptor).model, c.model);
    }
}

TEST_F(Identification, OpticalDrivesKeepTheirDescriptor)
{
    // The kernel's ATA layer keeps IDENTIFY PACKET DEVICE data for ATAPI drives.
    const Bytes identify = TestSupport::readAtaSmartBlob("libatasmart_FUJITSU_MHY2120BH--0084000D").identify;
    keepLibataCopy(identify, "atapi");
    sysfs.setFile(std::string("/sys") + libataParent + "/type", "5\n");
    // The node could answer with a complete block, so the empty request list below means that the
    // drive was not asked, not that it failed to answer.
    node("/dev/sda", SimulatedDevice::libataDisk(identify), 8, 0);
    HardwareIdentification identification(root, "/dev/sda", libataDisk);
    EXPECT_EQ(identified(identification, sataDescriptor), sataDescriptor);
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(Identification, DevicesWithoutCommandRoutesGetNone)
{
    node("/dev/vda", SimulatedDevice::virtioDisk(), 254, 0);
    node("/dev/loop0", SimulatedDevice::virtioDisk(), 7, 0);
    const struct
    {
        const char* node;
        std::string sysPath;
    } cases[] = {
        {"/dev/vda", virtioBlockDisk},
        {"/dev/loop0", "/devices/virtual/block/loop0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.node);
        TestSupport::ScopedLogCapture capture;
        HardwareIdentification identification(root, c.node, c.sysPath);
        const Strings descriptor{"", "QEMU", "serial", "", btOther};
        EXPECT_EQ(identified(identification, descriptor), descriptor);
        EXPECT_TRUE(sim.received().empty());
        // A device that takes neither ATA nor NVMe commands is a normal case, so whatever is
        // logged about it has to stay below the error level.
        for (const auto& line : capture.lines())
            EXPECT_LT(line.level, Log::levError) << line.message;
    }
}

TEST_F(Identification, MiniportRouteIsSilentlyUnsupported)
{
    node("/dev/nvme0n1", SimulatedDevice::nvmeNamespace(Bytes(4096, 0)), 259, 0);
    HardwareIdentification identification(root, "/dev/nvme0n1", nvmeDisk);
    TestSupport::ScopedLogCapture capture;
    Bytes block(4096);
    // The device here is an NVMe one, yet this route answers "not supported" by itself: no request
    // is sent and nothing is logged.
    EXPECT_EQ(identification.getOFANVMEIdentifyData(block.data()), ErrorCodes::resNotSupported);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(Identification, OneCommandManagerPerCall)
{
    // A drive that needs every ATA route and then the NVMe route opens the
    // device once and is probed once.
    const Bytes blank(512, 0);
    node("/dev/disk", SimulatedDevice::libataDisk(blank), 0, 0); // unknown to sysfs: every route is tried
    HardwareIdentification identification(root, "/dev/disk", "");
    sim.clearReceived();
    Strings none{"", "m", "s", "r", btOther};
    EXPECT_EQ(identified(identification, none), none);
    const Requests requests = requestNames(sim.received());
    // A manager created anew for each route would repeat the probe and raise this count. The
    // requests are counted by name, so the order of the routes is not fixed here.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "SG_IO 85"), 2); // probe, IDENTIFY
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "NVME"), 1);
    EXPECT_EQ(sim.openDescriptors(), 0u);
}

TEST(IdentifyText, WordsOfTheKernelsCopy)
{
    Bytes block(512);
    // 7 is odd, so the products modulo 256 take 256 different values before they repeat. The two
    // bytes of a word always differ, and swapped bytes or neighbouring words show up in the
    // comparison.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    // Filled with a value other than zero, so that a parser which wrote nothing or stopped early
    // does not match.
    Bytes parsed(512, 0xEE);
    EXPECT_TRUE(Devices::Linux::parseIdentifyWords(identifyWordsText(block), parsed.data()));
    EXPECT_EQ(parsed, block);

    std::string text = identifyWordsText(block);
    // Each word takes four digits and a separator, five characters in all. substr(5) therefore
    // removes exactly the first word, and the last two rows still have 256 words, with a single
    // malformed one as the reason for refusal.
    const struct
    {
        const char* name;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"a word short", text.substr(0, text.size() - 5)},
        {"a word more", text + "0000\n"},
        {"not hexadecimal", "zzzz " + text.substr(5)},
        {"a long word", "00000 " + text.substr(5)},
    };
    for (const auto& c : bad)
    {
        // The output has to stay as it was on failure. In the row that is a word short, 255 good
        // words come before the fault is known, so a parser that wrote straight into the output
        // would fail here.
        Bytes untouched(512, 0xEE);
        EXPECT_FALSE(Devices::Linux::parseIdentifyWords(c.text, untouched.data())) << c.name;
        EXPECT_EQ(untouched, Bytes(512, 0xEE)) << c.name;
    }
}

TEST(IdentifyText, NamesOfTheKernelsATADevices)
{
    // The first number comes from the ata folder and not from the host: ata3 is host2 here. In
    // target4:2:0 the middle number 2 is the multiplier port and gives dev5.2.0, while target0:0:1
    // is drive 1 on the cable and gives dev1.1. With 0 in both places the path fits either form,
    // so both names are returned. A path without an ata folder gives an empty list.
    const struct
    {
        const char* sysPath;
        std::vector<std::string> names;
    } cases[] = {
        {"/devices/pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0/block/sdc", {"dev3.0", "dev3.0.0"}},
        // The second drive of a parallel ATA cable.
        {"/devices/pci0000:00/0000:00:1f.1/ata1/host0/target0:0:1/0:0:1:0/block/sdb", {"dev1.1"}},
        // Behind port 2 of a port multiplier.
        {"/devices/pci0000:00/0000:00:1f.2/ata5/host4/target4:2:0/4:2:0:0/block/sdf", {"dev5.2.0"}},
        {"/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", {}},
        {"/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Devices::Linux::libataDeviceNames(c.sysPath), c.names) << c.sysPath;
}

TEST_F(Identification, MediaSerialNumber)
{
    sysfs.setFile("/sys" + SysfsParents::sataDevice(2) + "/type", "5\n");
    disk("sr0", SysfsParents::sataDevice(2), 11, 0);
    SimulatedDevice withSerial = SimulatedDevice::scsiDisk(inquiry);
    // The bytes become lower-case hexadecimal with two digits each, "01ab00ff". The zero in the
    // middle shows that the serial number is handled as bytes with a length and not as text that
    // ends at a NUL.
    withSerial.mediaSerial = {0x01, 0xAB, 0x00, 0xFF};
    node("/dev/sdb", withSerial, 8, 16);
    node("/dev/sr0", withSerial, 11, 0);
    // This node and sdx reuse the numbers 8 and 16 that the fixture gave to sdb, since there is no
    // sysfs disk under their own names.
    node("/dev/sde", SimulatedDevice::scsiDisk(inquiry), 8, 16);
    node("/dev/nvme0n1", SimulatedDevice::nvmeNamespace(Bytes(4096, 0)), 259, 0);
    node("/dev/vda", SimulatedDevice::virtioDisk(), 254, 0);
    node("/dev/sdx", withSerial, 8, 16).openError = EACCES;
    // The request count separates two causes of the same result: sde is asked and does not know
    // the command, while the NVMe and virtio disks are turned down before anything is sent. An
    // open that fails is reported as access denied.
    const struct
    {
        const char* node;
        EResult result;
        std::string serial;
        size_t sent;
    } cases[] = {
        {"/dev/sdb", ErrorCodes::resOK, "01ab00ff", 1},
        // Optical drives are where media serial numbers usually come from.
        {"/dev/sr0", ErrorCodes::resOK, "01ab00ff", 1},
        {"/dev/sde", ErrorCodes::resInvalidRequestType, "", 1},
        {"/dev/nvme0n1", ErrorCodes::resInvalidRequestType, "", 0},
        {"/dev/vda", ErrorCodes::resInvalidRequestType, "", 0},
        {"/dev/sdx", ErrorCodes::resAccessDenied, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.node);
        sim.clearReceived();
        // Starts with an old text, because the function has to empty the string when it fails and
        // not leave the previous value.
        std::string serial = "old";
        EXPECT_EQ(Devices::Linux::readMediaSerialNumber(root, c.node, serial), c.result);
        EXPECT_EQ(serial, c.serial);
        // An ASSERT, because the lines below read the first element of the list.
        ASSERT_EQ(sim.received().size(), c.sent);
        if (c.sent)
        {
            // Operation code 0xAB with service action 0x01 is READ MEDIA SERIAL NUMBER. Bytes 6 to
            // 9 hold the allocation length with the high byte first, here 0x00000400, which is
            // 1024 bytes.
            EXPECT_EQ(sim.received()[0].cdb, (Bytes{0xAB, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0, 0}));
            EXPECT_EQ(sim.received()[0].sg.dxfer_direction, SG_DXFER_FROM_DEV);
        }
        // Checked in each row, so the early returns after a refusal must not leave the device open
        // either.
        EXPECT_EQ(sim.openDescriptors(), 0u);
    }
}
