#pragma once

#include "platform/DeviceIo.h"
#include "tests/support/DeviceFixtures.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>

namespace TestSupport
{

// What kind of device a simulated node behaves like.
enum class SimulatedKind
{
    libataDisk,    // SATA disk on the kernel's ATA layer: SG_IO with its SAT layer, HDIO
    usbSATBridge,  // USB enclosure with a SAT bridge: SG_IO only
    usbNVMeBridge, // USB enclosure with an NVMe bridge: INQUIRY only
    scsiDisk,      // a disk of the SCSI layer that speaks no ATA: INQUIRY only
    nvmeNamespace, // NVMe namespace node: the admin command ioctl only
    virtioDisk,    // refuses every pass-through request
};

struct SimulatedDevice
{
    SimulatedKind kind = SimulatedKind::virtioDisk;

    // The ATA drive (master) and, behind a bridge, an optional second one.
    std::vector<uint8_t> identify;
    std::vector<uint8_t> slaveIdentify;
    std::vector<uint8_t> smartData;
    std::vector<uint8_t> smartThresholds;
    bool smartThresholdExceeded = false;
    // ATA command codes the drive aborts although it has them.
    std::vector<uint8_t> abortedCommands;
    // ATA registers in descriptor sense (72h) instead of fixed sense (70h).
    // The kernel's ATA layer uses fixed sense unless D_SENSE is switched on;
    // most bridges answer in descriptor form. For HDIO requests it also says
    // whether the kernel can hand the registers back.
    bool descriptorSense = false;

    std::vector<uint8_t> inquiry;  // standard INQUIRY data (built from IDENTIFY for libata)
    std::vector<uint8_t> nvmeIdentify; // IDENTIFY CONTROLLER, 4096 bytes
    // READ MEDIA SERIAL NUMBER: the serial bytes; the command is refused
    // as unknown while this is empty.
    std::vector<uint8_t> mediaSerial;

    // The node's device number as fstat gives it; 0:0 has no sysfs entry.
    unsigned major = 0;
    unsigned minor = 0;

    uint64_t capacity = uint64_t{1} << 30;
    // The logical sector size the node reports to BLKSSZGET, with the
    // capacity to BLKGETSIZE64 and the write protection to BLKROGET. 0: the
    // node answers none of these (as an image file standing in for a device).
    uint32_t sectorSize = 0;
    bool writeProtected = false; // BLKROGET says read-only; opens still succeed
    // Without a medium a drive opens only with O_NONBLOCK, reports a size of
    // 0 and refuses transfers with ENOMEDIUM.
    bool mediumPresent = true;
    int openError = 0;       // errno every open fails with (EACCES, EPERM, EBUSY: every open but a path-only one)
    bool readOnly = false;   // opens for writing fail with EACCES (no permission)
    int writeOpenError = 0;  // errno the opens for writing fail with (EROFS, EBUSY, EPERM); reading opens
    uint16_t hostStatus = 0; // given back by every SG_IO (0: the host adapter is fine)
    int sgioError = 0;       // errno every SG_IO fails with (0: SG_IO works as the kind says)
    int nvmeError = 0;       // errno every NVMe admin command fails with
    int flushError = 0;      // errno every fsync fails with (EIO: the written data never reached the medium)

    static SimulatedDevice libataDisk(std::vector<uint8_t> identify);
    // With the SMART data and status of a saved drive.
    static SimulatedDevice libataDisk(const AtaSmartBlob& drive);
    static SimulatedDevice usbSATBridge(std::vector<uint8_t> identify, std::vector<uint8_t> inquiry);
    static SimulatedDevice usbNVMeBridge(std::vector<uint8_t> inquiry);
    static SimulatedDevice scsiDisk(std::vector<uint8_t> inquiry);
    static SimulatedDevice nvmeNamespace(std::vector<uint8_t> identifyController);
    static SimulatedDevice virtioDisk();
};

// One request as the simulated kernel received it, before it answered.
struct ReceivedCommand
{
    std::string path;
    unsigned long request = 0;
    // SG_IO: the header, the CDB and the data sent to the device.
    sg_io_hdr_t sg{};
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> dataOut;
    // HDIO_DRIVE_TASK (7 bytes) and HDIO_DRIVE_CMD (4 bytes): the header.
    std::vector<uint8_t> hdio;
    // NVME_IOCTL_ADMIN_CMD
    nvme_admin_cmd nvme{};
};

// A test double of the device seam that answers pass-through requests as the
// kernel and the simulated drives would. It installs itself for the life of
// the object and records every ioctl it receives.
class DeviceSimulator : public Platform::DeviceIo
{
public:
    DeviceSimulator();
    ~DeviceSimulator() override;
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    SimulatedDevice& add(const std::string& path, SimulatedDevice device);
    SimulatedDevice& device(const std::string& path) { return FDevices.at(path); }

    const std::vector<ReceivedCommand>& received() const { return FReceived; }
    void clearReceived() { FReceived.clear(); }
    size_t openDescriptors() const { return FOpen.size(); }

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int fstat(int fd, struct stat& status) override;
    int statvfs(const std::string& path, struct statvfs& status) override;
    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override;
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override;
    int fsync(int fd) override;
    // A simulated device holds no page cache: its write-out fails as its flush does.
    int syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags) override;

private:
    SimulatedDevice* deviceOf(int fd);

    std::map<std::string, SimulatedDevice> FDevices;
    std::map<int, std::string> FOpen;
    std::vector<ReceivedCommand> FReceived;
    int FNextDescriptor = 1000;
    Platform::DeviceIo* FPrevious;
};

// The standard INQUIRY data the kernel's ATA layer makes from IDENTIFY data:
// vendor "ATA", the model's first 16 characters, 4 of the firmware revision.
std::vector<uint8_t> libataInquiry(const std::vector<uint8_t>& identify);

// Requests by name, in the order they were received.
using Requests = std::vector<std::string>;

// A received request by name: "SG_IO 85" (with the operation code),
// "HDIO_CMD", "HDIO_TASK", "NVME", and "other" for every other ioctl.
std::string requestName(const ReceivedCommand& command);
Requests requestNames(const std::vector<ReceivedCommand>& received);
// Whether a request is a pass-through command to the drive rather than a
// question to the kernel.
bool isPassThrough(unsigned long request);
bool isPassThrough(const ReceivedCommand& command);

} // namespace TestSupport
