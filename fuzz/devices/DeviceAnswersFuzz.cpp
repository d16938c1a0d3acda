// What a drive, a bridge or the kernel answers is outside input: a cheap
// enclosure answers IDENTIFY with garbage, sense data with any length, NVMe
// identify data with any texts. Every open, ioctl and read of the machine's
// device nodes is answered from the input in turn (InputDeviceIo), while a
// machine of four disks, each on another route (a SATA disk, a disk behind a
// USB bridge, an NVMe namespace, a SCSI disk), is identified directly and
// then rescanned whole, and every device refreshed once.

#include "core/Log.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/Linux/HardwareIdentification.h"
#include "devices/PhysicalDevice.h"
#include "fuzz/devices/DeviceListWalk.h"
#include "fuzz/devices/InputDeviceIo.h"
#include "fuzz/support/ScratchFolder.h"
#include "platform/SysRoot.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/SysfsParents.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

namespace Parents = TestSupport::SysfsParents;

struct Machine
{
    std::string root;
    std::unique_ptr<FuzzSupport::InputDeviceIo> io;
};

struct DiskPlace
{
    const char* name;
    std::string parent;
    unsigned major;
    unsigned minor;
};

Machine& machine()
{
    static Machine made = [] {
        Machine m;
        m.root = FuzzSupport::makeScratchFolder("answers");
        TestSupport::FakeSysfs sysfs(m.root);
        m.io = std::make_unique<FuzzSupport::InputDeviceIo>(m.root);
        const DiskPlace disks[] = {
            {"sda", Parents::sataDevice(1), 8, 0},
            {"sdb", Parents::usbDisk(), 8, 16},
            {"nvme0n1", Parents::nvmeController(0), 259, 0},
            {"sdc", Parents::scsiDisk(), 8, 32},
        };
        // No node files: the volume prober reads them directly, not through
        // the device seam, and a blank image only slows every run down.
        for (const DiskPlace& disk : disks)
        {
            TestSupport::FakeSysfs::Disk made = TestSupport::disk(disk.name, disk.parent, disk.major, disk.minor, 1 << 21);
            made.withNode = false;
            sysfs.addDisk(made);
            m.io->setNumber(sysfs.nodeOf(disk.name), disk.major, disk.minor);
        }
        sysfs.addPartition("sda", "sda1", 1, 8, 1, 2048, 4096, false);
        m.io->setNumber(sysfs.nodeOf("sda1"), 8, 1);
        sysfs.setFile("/sys" + Parents::sataDevice(1) + "/type", "0\n")
            .scsiStrings(Parents::sataDevice(1), "ATA     ", "Some Disk", "1.0");
        sysfs.setFile("/sys" + Parents::usbDisk() + "/type", "0\n")
            .scsiStrings(Parents::usbDisk(), "Generic ", "External Disk", "0100");
        sysfs.setFile("/sys" + Parents::usbDevice() + "/idVendor", "152d\n")
            .setFile("/sys" + Parents::usbDevice() + "/idProduct", "0578\n");
        sysfs.setFile("/sys" + Parents::scsiDisk() + "/type", "0\n")
            .scsiStrings(Parents::scsiDisk(), "SEAGATE ", "ST300MM0008", "N003");
        sysfs.setMountTable("");
        return m;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::globalMinimumLevel = static_cast<Log::Level>(Log::levError + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Machine& m = machine();
    m.io->setAnswers(data, size);
    const Platform::SysRoot root(m.root);

    // Who the SATA disk is, asked of it alone first.
    {
        Devices::Linux::HardwareIdentification identification(root, m.root + "/dev/sda",
                                                              Parents::sataDevice(1) + "/block/sda");
        std::string vendor = "ATA", model, serial, revision;
        Devices::EBusType bus = Devices::btSATA;
        identification.identify(vendor, model, serial, revision, bus);
        uint8_t block[Devices::Linux::HardwareIdentification::ataIdentifySize];
        identification.getIdentifyData(block);
    }

    Devices::Linux::DeviceManagerImpl manager{root};
    manager.rescanDevices();
    FuzzSupport::walkDeviceList(manager);
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
        manager.getPhysicalDevice(i)->refresh();
    FuzzSupport::walkDeviceList(manager);
    if (m.io->openDescriptors() != 0)
        std::abort();
    return 0;
}
