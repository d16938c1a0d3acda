/*
 * Checks what a physical device object reports about a disk or drive: bus, type, identity, size,
 * access rights and block readers and writers. The fixture tests lay out a fake sysfs tree, turn a
 * record from it into a device and compare the getters. Where a node has to answer like hardware,
 * a simulated device is registered under its path before the device is built, and refresh() is
 * called after its state changes. The simulator tests also check that no descriptor stays open.
 * Two plain tests cover the choice of bus type and the cleaning of serial texts.
 */
#include "core/BlockIO.h"
#include "core/ObjectDescriber.h"
#include "devices/Linux/BusType.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/HardwareStrings.h"
#include "devices/Linux/PhysicalDeviceImpl.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceFixtures.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/DiscoveryFixtures.h"
#include "tests/support/SysfsParents.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>

using namespace Devices;
using Devices::Linux::DeviceEnumerator;
using Devices::Linux::PhysicalDeviceImpl;
using TestSupport::disk;
using TestSupport::FakeSysfs;
using TestSupport::unitSerialPage;
namespace SysfsParents = TestSupport::SysfsParents;

// The other device tests name some of the same parents alike.
namespace PhysicalDeviceTests
{

namespace
{

// These paths leave out the leading /sys: disk() takes them as they are, while setFile() needs the
// prefix added. Attributes of the link sit below the port, the identity strings below the device.
const std::string sataPort = SysfsParents::sataPort(1);
const std::string sataDisk = SysfsParents::sataDevice(1);
const std::string pataPort = SysfsParents::pataPort();
const std::string pataDisk = SysfsParents::pataDevice();
const std::string usbDevice = SysfsParents::usbDevice();
const std::string usbDisk = SysfsParents::usbDisk();
const std::string nvmeController = SysfsParents::nvmeController(0);
const std::string virtioDisk = SysfsParents::virtioDevice(2);
const std::string scsiDisk = SysfsParents::scsiDisk();
const std::string firewireDisk = SysfsParents::firewireDisk();
const std::string mmcCard = SysfsParents::mmcCard();
const std::string opticalDrive = SysfsParents::sataDevice(4);

// A machine with one disk on every transport the system tells apart.
void everyTransport(FakeSysfs& sys)
{
    // The strings carry the space padding of fixed-width SCSI fields, and the serial page is
    // padded too. The expected texts have no padding, so the device has to trim it.
    sys.addDisk(disk("sda", sataDisk, 8, 0, 468862128))
        .scsiStrings(sataDisk, "ATA     ", "KINGSTON SH103S3", "BBF0")
        .setFile("/sys" + sataDisk + "/vpd_pg80", unitSerialPage("50026B724B09A1FF    "))
        .setFile("/sys" + sataPort + "/link1/ata_link/link1/sata_spd", "6.0 Gbps\n");
    // A link speed file exists here as well, but its text names no speed. Its mere presence must
    // therefore not make the disk SATA: btATAPI is expected.
    sys.addDisk(disk("sdb", pataDisk, 8, 16, 156301488))
        .scsiStrings(pataDisk, "ATA     ", "WDC WD800JB-00JJ", "1C05")
        .setFile("/sys" + pataPort + "/link3/ata_link/link3/sata_spd", "<unknown>\n");
    // The one disk marked removable, and the one expected as pdtRemovableDisk.
    FakeSysfs::Disk stick = disk("sdc", usbDisk, 8, 32, 31266816);
    stick.removable = true;
    // The root hub above the stick has ids of its own. The expected 0x0781 and 0x5567 are those of
    // the nearer USB device, so the search must not run on to the hub. The files hold hexadecimal
    // digits without a prefix.
    sys.addDisk(stick)
        .scsiStrings(usbDisk, "SanDisk ", "Cruzer Blade    ", "1.00")
        .setFile("/sys" + usbDevice + "/idVendor", "0781\n")
        .setFile("/sys" + usbDevice + "/idProduct", "5567\n")
        .setFile("/sys" + usbDevice + "/serial", "4C530001230517117385\n")
        .setFile("/sys" + SysfsParents::usbRootHub() + "/idVendor", "1d6b\n")
        .setFile("/sys" + SysfsParents::usbRootHub() + "/idProduct", "0003\n");
    // Model, serial number and firmware revision lie in the controller's directory, not in that of
    // the block device. No vendor file is written, so the vendor text stays empty.
    sys.addDisk(disk("nvme0n1", nvmeController, 259, 0, 468862128))
        .setFile("/sys" + nvmeController + "/model", "KINGSTON SKC1000240G                    \n")
        .setFile("/sys" + nvmeController + "/serial", "50026B728203601D    \n")
        .setFile("/sys" + nvmeController + "/firmware_rev", "E7FT04.6\n");
    // The serial number lies with the block device here. The vendor file holds a number, not a
    // name, and the expected vendor text is empty.
    sys.addDisk(disk("vda", virtioDisk, 254, 0, 536870912))
        .setFile("/sys" + virtioDisk + "/block/vda/serial", "976633255845937\n")
        .setFile("/sys" + virtioDisk + "/vendor", "0x1af4\n");
    sys.addDisk(disk("sdd", scsiDisk, 8, 48, 41943040))
        .scsiStrings(scsiDisk, "VMware  ", "Virtual disk    ", "2.0 ")
        .setFile("/sys" + scsiDisk + "/vpd_pg80", unitSerialPage("6000c29a8b1e2f3c"));
    // With neither a unit serial number page nor a USB parent there is no source for a serial
    // number, and an empty text is expected.
    sys.addDisk(disk("sde", firewireDisk, 8, 64, 976773168))
        .scsiStrings(firewireDisk, "LaCie   ", "d2 quadra       ", "0100");
    FakeSysfs::Disk card = disk("mmcblk0", mmcCard, 179, 0, 62333952);
    card.removable = false;
    // The card's texts come from files with other names than those of the SCSI disks. Values such
    // as 0x1234abcd are reported as written, not converted to numbers.
    sys.addDisk(card)
        .setFile("/sys" + mmcCard + "/name", "SD32G\n")
        .setFile("/sys" + mmcCard + "/serial", "0x1234abcd\n")
        .setFile("/sys" + mmcCard + "/fwrev", "0x0\n");
    sys.addDisk(disk("loop0", "", 7, 0, 131072));
}

class PhysicalDevices : public TestSupport::FakeMachineTest
{
protected:
    // The record of a disk or drive as a rescan reads it, made into a device
    // that lies on no volume.
    std::unique_ptr<PhysicalDeviceImpl> device(EInterfaceClass interfaceClass, const std::string& name)
    {
        // The caller owns the result. A new object for each call lets a test build the same disk
        // first without and then with an answering node.
        return std::make_unique<PhysicalDeviceImpl>(nullptr, FContext, record(interfaceClass, name),
                                                    std::vector<std::string>{});
    }
};

} // namespace

TEST_F(PhysicalDevices, TransportIdsAndTextsFromTheAncestry)
{
    everyTransport(FSys);
    // Needed for loop0: loop devices get no interface class unless they are asked for, so there
    // would be no disk record to build from.
    FContext.setIncludeLoopDevices(true);
    struct Case
    {
        const char* name;
        EBusType bus;
        EPhysicalDeviceType type;
        int32_t port;
        uint16_t vendorId;
        uint16_t productId;
        const char* vendor;
        const char* model;
        const char* serial;
        const char* revision;
    };
    const Case cases[] = {
        {"sda", btSATA, pdtFixedDisk, 0, 0, 0, "ATA", "KINGSTON SH103S3", "50026B724B09A1FF", "BBF0"},
        {"sdb", btATAPI, pdtFixedDisk, 2, 0, 0, "ATA", "WDC WD800JB-00JJ", "", "1C05"},
        // No unit serial number page: the USB device's own serial number.
        {"sdc", btUSB, pdtRemovableDisk, 6, 0x0781, 0x5567, "SanDisk", "Cruzer Blade", "4C530001230517117385",
         "1.00"},
        {"nvme0n1", btNVME, pdtFixedDisk, 0, 0, 0, "", "KINGSTON SKC1000240G", "50026B728203601D", "E7FT04.6"},
        {"vda", btOther, pdtFixedDisk, 0, 0, 0, "", "", "976633255845937", ""},
        {"sdd", btSCSI, pdtFixedDisk, 3, 0, 0, "VMware", "Virtual disk", "6000c29a8b1e2f3c", "2.0"},
        {"sde", btFireWire, pdtFixedDisk, 9, 0, 0, "LaCie", "d2 quadra", "", "0100"},
        {"mmcblk0", btOther, pdtFixedDisk, 0, 0, 0, "", "SD32G", "0x1234abcd", "0x0"},
        {"loop0", btLoopback, pdtFixedDisk, 0, 0, 0, "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        const auto found = device(icDisk, c.name);
        EXPECT_EQ(found->getBusType(), c.bus) << c.name;
        EXPECT_EQ(found->getDeviceType(), c.type) << c.name;
        EXPECT_EQ(found->getPortNumber(), c.port) << c.name;
        EXPECT_EQ(found->getUSBVID(), c.vendorId) << c.name;
        EXPECT_EQ(found->getUSBPID(), c.productId) << c.name;
        EXPECT_STREQ(found->getHardwareVendor(), c.vendor) << c.name;
        EXPECT_STREQ(found->getHardwareModel(), c.model) << c.name;
        EXPECT_STREQ(found->getHardwareSerial(), c.serial) << c.name;
        EXPECT_STREQ(found->getHardwareRevision(), c.revision) << c.name;
        // The medium's serial number is kept apart from the hardware's: it stays empty even for
        // the disks that report a hardware serial.
        EXPECT_STREQ(found->getMediaSerial(), "") << c.name;
        EXPECT_TRUE(found->isDevicePresent()) << c.name;
        EXPECT_EQ(found->getUniquePath(), FSys.nodeOf(c.name)) << c.name;
        // The identifier is built from the sysfs path, the unique path above from the device node.
        EXPECT_EQ(found->getIdentifier(), "PD:" + FSys.sysPathOf(c.name)) << c.name;
        EXPECT_STREQ(found->getPropertyIdentifier(), "") << c.name;
        EXPECT_EQ(found->getDeviceClass(), dcPhysical) << c.name;
        EXPECT_TRUE(found->isHardwareDevice()) << c.name;
    }
}

TEST(BusType, ByTransportAndName)
{
    struct Case
    {
        const char* token;
        const char* name;
        // Matters for the ata transport: with a SATA link sda is btSATA, without one sr0 is
        // btATAPI.
        bool sataLink;
        EBusType bus;
    };
    // An empty transport leaves the name to decide: fd0 is a floppy, while xvda matches nothing
    // and becomes btOther.
    const Case cases[] = {
        {"usb", "sdc", false, btUSB},      {"nvme", "nvme0n1", false, btNVME}, {"ata", "sda", true, btSATA},
        {"ata", "sr0", false, btATAPI},    {"firewire", "sde", false, btFireWire},
        {"scsi", "sdd", false, btSCSI},    {"", "fd0", false, btFloppy},       {"loop", "loop7", false, btLoopback},
        {"virtio", "vda", false, btOther}, {"mmc", "mmcblk0", false, btOther}, {"", "xvda", false, btOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Devices::Linux::busTypeOf(c.token, c.name, c.sataLink), c.bus) << c.token << " " << c.name;
}

TEST(HardwareStrings, SerialTextsWithoutGarbage)
{
    using Devices::Linux::cleanSerial;
    struct TextCase
    {
        std::string text;
        std::string serial;
    };
    // The explicit lengths keep NUL bytes in the text, where a plain literal would end at the
    // first one. "\x01" and "1" are written apart because a hex escape takes in every digit that
    // follows. Trailing NULs are trimmed and do not count as garbage; one odd byte is tolerated,
    // two empty the whole serial.
    const TextCase texts[] = {
        {" S1 \t", "S1"},
        {std::string("S1\0\0", 4), "S1"},
        {std::string("S\x01" "1", 3), std::string("S\x01" "1", 3)}, // one odd byte is kept
        {std::string("S\x01\x02", 3), ""},
        {"S\xc3\xa9", ""}, // bytes from 0x80 up count as garbage
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(cleanSerial(c.text), c.serial) << c.text;
}

TEST_F(PhysicalDevices, FourKilobyteSectorsCountBlocksOfTheirOwnSize)
{
    // The size given here stays in 512-byte units whatever the logical block size: 8000000 * 512 /
    // 4096 gives the 1000000 blocks expected below.
    FakeSysfs::Disk fourK = disk("sda", sataDisk, 8, 0, 8000000);
    fourK.logicalBlockSize = 4096;
    FSys.addDisk(fourK).addDisk(disk("sdb", pataDisk, 8, 16, 8000000));

    // The stand-in nodes are files: sizes come from sysfs, in 512-byte units.
    const auto fromSysfs = device(icDisk, "sda");
    EXPECT_TRUE(fromSysfs->isReady());
    EXPECT_EQ(fromSysfs->getBlockSize(), 4096u);
    EXPECT_EQ(fromSysfs->getBlockCount(), 1000000u);

    // A node that answers: the kernel's sector size and byte count.
    TestSupport::DeviceSimulator simulator;
    TestSupport::SimulatedDevice drive = TestSupport::SimulatedDevice::virtioDisk();
    drive.sectorSize = 4096;
    // The simulator takes its capacity in bytes. The ull suffix keeps the product, 4096000000,
    // from overflowing a 32-bit int.
    drive.capacity = 4096ull * 1000000;
    simulator.add(FSys.nodeOf("sda"), drive);
    TestSupport::SimulatedDevice plain = TestSupport::SimulatedDevice::virtioDisk();
    plain.sectorSize = 512;
    plain.capacity = 512ull * 8000000;
    simulator.add(FSys.nodeOf("sdb"), plain);
    struct Case
    {
        const char* name;
        uint32_t blockSize;
        uint64_t blockCount;
    };
    for (const Case& c : {Case{"sda", 4096, 1000000}, Case{"sdb", 512, 8000000}})
    {
        const auto found = device(icDisk, c.name);
        EXPECT_TRUE(found->isReady()) << c.name;
        EXPECT_TRUE(found->isMediaPresent()) << c.name;
        EXPECT_FALSE(found->isReadOnly()) << c.name;
        EXPECT_EQ(found->getBlockSize(), c.blockSize) << c.name;
        EXPECT_EQ(found->getBlockCount(), c.blockCount) << c.name;
        EXPECT_EQ(found->getOptimalBlockCount(), 0u) << c.name;
    }
    EXPECT_EQ(simulator.openDescriptors(), 0u);
}

TEST_F(PhysicalDevices, EmptyOpticalDriveIsNotReadyUntilAMediumComes)
{
    // A size of 0 is the drive without a disc. Type 5 is the SCSI device type of CD and DVD
    // drives.
    FSys.addDisk(disk("sr0", opticalDrive, 11, 0, 0)).setFile("/sys" + opticalDrive + "/type", "5\n");
    TestSupport::DeviceSimulator simulator;
    // An ATAPI drive of the kernel's ATA layer takes SCSI commands.
    TestSupport::SimulatedDevice drive = TestSupport::SimulatedDevice::scsiDisk(TestSupport::standardInquiry());
    // The same device numbers as the sysfs entry above, 11:0.
    drive.major = 11;
    drive.minor = 0;
    drive.sectorSize = 2048;
    drive.mediumPresent = false;
    simulator.add(FSys.nodeOf("sr0"), drive);

    // Set up before the device is built, so that messages logged during construction are caught
    // too.
    TestSupport::ScopedLogCapture capture;
    const auto empty = device(icCDROM, "sr0");
    EXPECT_EQ(empty->getDeviceType(), pdtCDDVD);
    EXPECT_TRUE(empty->isDevicePresent());
    EXPECT_FALSE(empty->isReady());
    EXPECT_FALSE(empty->isMediaPresent());
    // An optical drive counts as read-only whether or not it holds a disc; the same is expected
    // again after one goes in.
    EXPECT_TRUE(empty->isReadOnly());
    EXPECT_EQ(empty->getBlockSize(), 0u);
    EXPECT_EQ(empty->getBlockCount(), 0u);
    EXPECT_STREQ(empty->getMediaSerial(), "");
    EXPECT_TRUE(empty->hasReadAccess()); // the drive opens without a medium
    // The missing medium is no failure of the device. (Asking the drive who it
    // is warns that an optical drive is not addressed as a disk.)
    for (const auto& line : capture.lines())
    {
        // True only when the name starts with this prefix, which limits the check to the device's
        // own messages.
        if (line.function.rfind("Devices::Linux::PhysicalDeviceImpl::", 0) == 0)
        {
            EXPECT_LT(line.level, Log::levWarning) << line.function << ": " << line.message;
        }
    }
    // Only the medium's serial number was asked for: an optical drive gets
    // no identify or probe command.
    for (const TestSupport::ReceivedCommand& command : simulator.received())
    {
        if (command.request == SG_IO)
        {
            EXPECT_EQ(command.cdb.at(0), 0xAB);
        }
    }
    // Starts as null so that the check after the refused call shows that no writer was handed out.
    Utils::BlockWriter* writer = nullptr;
    EXPECT_EQ(empty->createBlockWriter(&writer), ErrorCodes::resReadOnly);
    EXPECT_EQ(writer, nullptr);

    // A disc goes in: the next refresh sees it, and it stays read-only.
    simulator.device(FSys.nodeOf("sr0")).mediumPresent = true;
    // In bytes again: 2048 * 333000, which the device has to report as 333000 blocks of 2048.
    simulator.device(FSys.nodeOf("sr0")).capacity = 2048ull * 333000;
    // Each byte becomes two lower-case hex digits, giving 4b009f. The zero in the middle must
    // neither end the text nor be dropped.
    simulator.device(FSys.nodeOf("sr0")).mediaSerial = {0x4B, 0x00, 0x9F};
    empty->refresh();
    EXPECT_TRUE(empty->isReady());
    EXPECT_TRUE(empty->isMediaPresent());
    EXPECT_TRUE(empty->isReadOnly());
    EXPECT_EQ(empty->getBlockSize(), 2048u);
    EXPECT_EQ(empty->getBlockCount(), 333000u);
    EXPECT_STREQ(empty->getMediaSerial(), "4b009f");

    // And out again.
    simulator.device(FSys.nodeOf("sr0")).mediumPresent = false;
    // The serial number goes with the disc, and the refresh must not keep the old text.
    simulator.device(FSys.nodeOf("sr0")).mediaSerial.clear();
    empty->refresh();
    EXPECT_FALSE(empty->isReady());
    EXPECT_EQ(empty->getBlockCount(), 0u);
    EXPECT_STREQ(empty->getMediaSerial(), "");
    // The device object is still alive here, so it must not hold a descriptor between calls.
    EXPECT_EQ(simulator.openDescriptors(), 0u);
}

TEST_F(PhysicalDevices, AccessAsTheKernelGrantsIt)
{
    FSys.addDisk(disk("sda", sataDisk, 8, 0, 65536))
        .addDisk(disk("sdb", pataDisk, 8, 16, 65536))
        .addDisk(disk("sdc", scsiDisk, 8, 32, 65536))
        .addDisk(disk("sdd", firewireDisk, 8, 48, 65536));
    FakeSysfs::Disk locked = disk("sde", usbDisk, 8, 64, 65536);
    // This flag goes into sysfs, unlike the faults below, which the simulated nodes show when they
    // are opened or asked.
    locked.readOnly = true;
    FSys.addDisk(locked);

    TestSupport::DeviceSimulator simulator;
    // Returns a reference to the device held by the simulator, so that a fault can be set in the
    // same statement after it was added.
    auto simulated = [&](const std::string& name) -> TestSupport::SimulatedDevice& {
        TestSupport::SimulatedDevice node = TestSupport::SimulatedDevice::virtioDisk();
        node.sectorSize = 512;
        // Matches the 65536 units of 512 bytes in sysfs, so both sources agree on the size.
        node.capacity = 512ull * 65536;
        return simulator.add(FSys.nodeOf(name), node);
    };
    simulated("sda");
    simulated("sdb").readOnly = true;        // no permission to write
    simulated("sdc").writeProtected = true;  // the kernel says read-only
    simulated("sdd").openError = ENOENT;     // the node went away
    simulated("sde");                        // sysfs says read-only

    struct Case
    {
        const char* name;
        bool read;
        bool write;
        // Not the reverse of write: sdb and sdc cannot be written and still do not count as
        // read-only. Only sde does, through its sysfs flag.
        bool readOnly;
        bool ready;
    };
    const Case cases[] = {
        {"sda", true, true, false, true},
        {"sdb", true, false, false, true},
        {"sdc", true, false, false, true},
        {"sdd", false, false, false, true}, // sizes from sysfs; then it cannot be opened at all
        {"sde", true, false, true, true},
    };
    for (const Case& c : cases)
    {
        // One capture for each device, so that warnings are not counted for the wrong one.
        TestSupport::ScopedLogCapture capture;
        const auto found = device(icDisk, c.name);
        EXPECT_EQ(found->hasReadAccess(), c.read) << c.name;
        EXPECT_EQ(found->hasWriteAccess(), c.write) << c.name;
        EXPECT_EQ(found->isReadOnly(), c.readOnly) << c.name;
        EXPECT_EQ(found->isReady(), c.ready) << c.name;
        // Collects the functions that warned about this node with the number of ENOENT in the
        // message, in the order of the log.
        std::vector<std::string> warned;
        for (const auto& line : capture.lines())
            if (line.level == Log::levWarning && line.message.find("CreateFile " + FSys.nodeOf(c.name) + ": " +
                                                                   std::to_string(ENOENT)) != std::string::npos)
                warned.push_back(line.function);
        // Sizes still come from sysfs; the medium's serial number and the
        // hardware information need the node.
        const std::vector<std::string> expected =
            std::string(c.name) == "sdd"
                ? std::vector<std::string>{"Devices::Linux::PhysicalDeviceImpl::getMediaSerial",
                                           "Devices::Linux::PhysicalDeviceImpl::getHardwareInfo"}
                : std::vector<std::string>{};
        // Comparing whole lists fixes order and number: for sdd one warning about the serial
        // number, then one about the hardware information, and none for the others.
        EXPECT_EQ(warned, expected) << c.name;
    }
    EXPECT_EQ(simulator.openDescriptors(), 0u);

    // A device that could not be opened keeps its identity but asks its node
    // nothing more: a refresh finds no size.
    const auto gone = device(icDisk, "sdd");
    EXPECT_TRUE(gone->isDevicePresent());
    EXPECT_EQ(gone->getUniquePath(), FSys.nodeOf("sdd"));
    // Started only after the device was built, whose warnings were checked above; the refresh
    // itself has to be silent.
    TestSupport::ScopedLogCapture capture;
    gone->refresh();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.lines().empty()) << capture.lines().front().message;
    // Just after construction sdd was ready with sizes from sysfs. The refresh drops them, and the
    // device falls back to not ready, read-only and block size 0.
    EXPECT_FALSE(gone->isReady());
    EXPECT_TRUE(gone->isReadOnly());
    EXPECT_EQ(gone->getBlockSize(), 0u);
}

TEST_F(PhysicalDevices, RefusedOpensKeepTheirErrno)
{
    // What the kernel refused tells a busy, locked or read-only device from
    // one the process lacks the rights for; the device keeps it.
    struct Case
    {
        const char* name;
        int openError;      // every open but a path-only one
        int writeOpenError; // opens for writing only
        bool writeProtected;
        bool read;
        bool write;
        // The errno of the open that failed. When reading works but writing is refused, as for
        // vdd, it is that of the write open. It stays 0 for vdg, where the opens succeed and only
        // the write protection forbids writing.
        int refusal;
    };
    const Case cases[] = {
        {"vda", 0, 0, false, true, true, 0},
        {"vdb", EPERM, 0, false, false, false, EPERM},  // a sandbox or a locked device
        {"vdc", EBUSY, 0, false, false, false, EBUSY},
        {"vdd", 0, EROFS, false, true, false, EROFS},
        {"vde", 0, EACCES, false, true, false, EACCES}, // no permission to write
        {"vdf", 0, EBUSY, false, true, false, EBUSY},
        {"vdg", 0, 0, true, true, false, 0},            // opens, but the kernel says read-only
        {"vdh", EACCES, 0, false, false, false, EACCES},
    };
    TestSupport::DeviceSimulator simulator;
    unsigned index = 0;
    for (const Case& c : cases)
    {
        // The index gives each disk its own parent and minor number: 0 for vda, 16 for vdb, up to
        // 112 for vdh.
        FSys.addDisk(disk(c.name, SysfsParents::virtioDevice(index), 254, index * 16, 65536));
        ++index;
        TestSupport::SimulatedDevice node = TestSupport::SimulatedDevice::virtioDisk();
        node.sectorSize = 512;
        node.capacity = 512ull * 65536;
        node.openError = c.openError;
        node.writeOpenError = c.writeOpenError;
        node.writeProtected = c.writeProtected;
        simulator.add(FSys.nodeOf(c.name), node);
    }
    for (const Case& c : cases)
    {
        const auto found = device(icDisk, c.name);
        EXPECT_EQ(found->hasReadAccess(), c.read) << c.name;
        EXPECT_EQ(found->hasWriteAccess(), c.write) << c.name;
        EXPECT_EQ(found->getAccessRefusal(), c.refusal) << c.name;
        found->refresh();
        // A refresh must neither clear the stored errno nor replace it with another.
        EXPECT_EQ(found->getAccessRefusal(), c.refusal) << c.name << " after a refresh";
    }
    EXPECT_EQ(simulator.openDescriptors(), 0u);
}

TEST_F(PhysicalDevices, UnprivilegedRunsReadSysfsWithoutWarnings)
{
    // Without the right to open device nodes every device is refused alike,
    // on every refresh: that is how the program runs unprivileged, not a fault.
    FSys.addDisk(disk("sda", sataDisk, 8, 0, 65536)).addDisk(disk("sdb", usbDisk, 8, 16, 65536));
    TestSupport::DeviceSimulator simulator;
    for (const char* name : {"sda", "sdb"})
    {
        TestSupport::SimulatedDevice node = TestSupport::SimulatedDevice::virtioDisk();
        // Every open fails, so the block count checked below can come only from sysfs.
        node.openError = EACCES;
        simulator.add(FSys.nodeOf(name), node);
    }
    for (const char* name : {"sda", "sdb"})
    {
        TestSupport::ScopedLogCapture capture;
        const auto found = device(icDisk, name);
        // Inside the capture, because a repeated refusal has to stay as quiet as the first.
        found->refresh();
        EXPECT_TRUE(found->isDevicePresent()) << name;
        EXPECT_FALSE(found->hasReadAccess()) << name;
        // Still ready after the refresh, unlike a device whose node gave ENOENT: a lack of rights
        // does not stop the sizes from being read from sysfs.
        EXPECT_TRUE(found->isReady()) << name;
        EXPECT_EQ(found->getBlockCount(), 65536u) << name;
        for (const auto& line : capture.lines())
            EXPECT_LT(line.level, Log::levWarning) << name << " " << line.function << ": " << line.message;
    }
    EXPECT_EQ(simulator.openDescriptors(), 0u);
}

TEST_F(PhysicalDevices, NodesWithoutAUsableClassStayAbsent)
{
    struct Case
    {
        const char* name;
        DeviceInfo info;
    };
    // Has the disk class but no disk path, so there is no node to open.
    DeviceInfo noPath;
    noPath.FGUID = icDisk;
    noPath.FInstanceID = "/devices/virtual/block/gone";
    noPath.FSysPath = noPath.FInstanceID;
    DeviceInfo writeOnce;
    // This record does have a path, but its class is not one a device is built from, so it has to
    // stay absent all the same.
    writeOnce.FGUID = icWriteOnceDisk;
    writeOnce.FInstanceID = opticalDrive + "/block/sr1";
    writeOnce.FSysPath = writeOnce.FInstanceID;
    writeOnce.FWriteOnceDiskDIPaths = {FSys.nodeOf("sr1")};
    DeviceInfo noDrivePath;
    noDrivePath.FGUID = icCDROM;
    noDrivePath.FInstanceID = "/devices/virtual/block/sr9";
    noDrivePath.FSysPath = noDrivePath.FInstanceID;
    for (const Case& c : {Case{"no disk path", noPath}, Case{"write-once drive", writeOnce},
                          Case{"no drive path", noDrivePath}})
    {
        // Built from the hand-made record directly, since none of these nodes is in the sysfs
        // tree.
        const PhysicalDeviceImpl found(nullptr, FContext, c.info, {});
        // The identifier needs only the instance id, so even an absent device can be told from
        // others.
        EXPECT_EQ(found.getIdentifier(), "PD:" + c.info.FInstanceID) << c.name;
        EXPECT_FALSE(found.isDevicePresent()) << c.name;
        EXPECT_EQ(found.getDeviceType(), pdtUnknown) << c.name;
        EXPECT_EQ(found.getBusType(), btUnknown) << c.name;
        EXPECT_STREQ(found.getUniquePath(), "") << c.name;
        EXPECT_FALSE(found.isReady()) << c.name;
        // Without a device the answers fall to the cautious side: read-only, no access, no blocks.
        EXPECT_TRUE(found.isReadOnly()) << c.name;
        EXPECT_FALSE(found.hasReadAccess()) << c.name;
        EXPECT_EQ(found.getBlockCount(), 0u) << c.name;
        Utils::BlockReader* reader = nullptr;
        EXPECT_NE(const_cast<PhysicalDeviceImpl&>(found).createBlockReader(&reader), ErrorCodes::resOK) << c.name;
        EXPECT_EQ(reader, nullptr) << c.name;
    }
}

TEST_F(PhysicalDevices, BlockReadersAndWritersOverTheNode)
{
    // 64 units of 512 bytes make blocks 0 to 63, the range the writes below test at its end.
    FSys.addDisk(disk("sda", sataDisk, 8, 0, 64));
    const auto found = device(icDisk, "sda");
    ASSERT_TRUE(found->isReady());

    std::vector<uint8_t> written(1024);
    // The cast keeps the low byte, so the pattern runs 5, 18, 31 and wraps: i = 20 gives 265,
    // stored as 9.
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 13 + 5);
    Utils::BlockWriter* writer = nullptr;
    ASSERT_EQ(found->createBlockWriter(&writer), ErrorCodes::resOK);
    EXPECT_EQ(writer->blockSize(), 512u);
    EXPECT_EQ(writer->blockCount(), 64u);
    // Blocks 62 and 63 end exactly at the count of 64. The next call would need block 64 and is
    // refused; the comparison below shows that it left block 63 unchanged.
    EXPECT_EQ(writer->write(62, 2, written.data()), ErrorCodes::resOK);
    EXPECT_EQ(writer->write(63, 2, written.data()), ErrorCodes::resOutOfBounds);
    // The caller owns the writer and the reader and deletes them.
    delete writer;

    // The bytes are in the node, where a reader finds them again.
    std::ifstream node(FSys.nodeOf("sda"), std::ios::binary);
    // Byte 31744, where block 62 starts.
    node.seekg(62 * 512);
    std::vector<uint8_t> onDisk(written.size());
    node.read(reinterpret_cast<char*>(onDisk.data()), static_cast<std::streamsize>(onDisk.size()));
    EXPECT_EQ(onDisk, written);
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(found->createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> read(written.size());
    EXPECT_EQ(reader->read(62, 2, read.data()), ErrorCodes::resOK);
    EXPECT_EQ(read, written);
    delete reader;

    // A null result pointer is reported as an error instead of being written through.
    EXPECT_EQ(found->createBlockReader(nullptr), ErrorCodes::resInvalidParameter);
    EXPECT_EQ(found->createBlockWriter(nullptr), ErrorCodes::resInvalidParameter);
    EXPECT_FALSE(found->containsPath(FDir.path().c_str())); // lies on no volume
    EXPECT_EQ(found->getLogicalDeviceCount(), 0u);
    // Index 0 is already past the end of an empty list, which gives null.
    EXPECT_EQ(found->getLogicalDeviceIdentifier(0), nullptr);
}

TEST_F(PhysicalDevices, DescriptionNamesTheVolumes)
{
    FSys.addDisk(disk("sda", sataDisk, 8, 0, 64))
        .setFile("/sys" + sataPort + "/link1/ata_link/link1/sata_spd", "3.0 Gbps\n");
    // The rescan has to come after the disk was added and before the enumerator is built on the
    // context.
    FContext.beginRescan();
    const DeviceEnumerator enumerator(icDisk, FContext);
    // The volume identifiers keep their order, so index 1 is LD:two and index 2, equal to the
    // count, gives null.
    const PhysicalDeviceImpl found(nullptr, FContext, *enumerator.getDevice(0), {"LD:one", "LD:two"});
    EXPECT_EQ(found.getLogicalDeviceCount(), 2u);
    EXPECT_STREQ(found.getLogicalDeviceIdentifier(1), "LD:two");
    EXPECT_EQ(found.getLogicalDeviceIdentifier(2), nullptr);
    const std::string text = Log::describeToString(found);
    // Each field is searched for by itself, so their order and other fields in the text do not
    // matter. The list shows its length before its entries.
    for (const char* field : {"DeviceClass=dcPhysical", "DeviceType=pdtFixedDisk", "BusType=btSATA",
                              "LogicalDevices=[(list:2) LD:one LD:two]"})
        EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
}

} // namespace PhysicalDeviceTests
