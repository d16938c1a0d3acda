#include "tests/support/DeviceSimulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/sysmacros.h>

namespace TestSupport
{

namespace
{
// ATA status and error register bits.
constexpr uint8_t statusGood = 0x50; // DRDY, DSC
constexpr uint8_t statusError = 0x51;
constexpr uint8_t errorAbort = 0x04;
constexpr uint8_t errorIdNotFound = 0x10;

constexpr uint8_t scsiCheckCondition = 0x02;
constexpr uint8_t senseRecoveredError = 0x01;
constexpr uint8_t senseIllegalRequest = 0x05;
constexpr uint8_t senseAbortedCommand = 0x0B;
constexpr uint16_t driverSense = 0x08;

enum class Transfer
{
    none,
    in,
    out,
};

struct TaskFile
{
    uint8_t features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0;
    // High-order bytes of the 48-bit form.
    uint8_t hobCount = 0, hobLbaLow = 0, hobLbaMid = 0, hobLbaHigh = 0;
};

struct AtaAnswer
{
    bool ok = true;
    uint8_t error = 0;
    uint8_t status = statusGood;
    TaskFile registers; // what the device hands back
    std::vector<uint8_t> data;
};

uint64_t lbaOf(const TaskFile& tf, bool extend)
{
    uint64_t lba = uint64_t{tf.lbaLow} | uint64_t{tf.lbaMid} << 8 | uint64_t{tf.lbaHigh} << 16;
    if (extend)
        return lba | uint64_t{tf.hobLbaLow} << 24 | uint64_t{tf.hobLbaMid} << 32 | uint64_t{tf.hobLbaHigh} << 40;
    return lba | uint64_t{tf.device & 0x0Fu} << 24;
}

uint32_t countOf(const TaskFile& tf, bool extend)
{
    const uint32_t count = extend ? uint32_t{tf.hobCount} << 8 | tf.count : tf.count;
    if (count == 0)
        return extend ? 65536 : 256;
    return count;
}

// What a drive does with one command.
AtaAnswer runAta(const SimulatedDevice& device, const std::vector<uint8_t>& identify, const TaskFile& tf, bool extend,
                 Transfer transfer)
{
    AtaAnswer answer;
    answer.registers = tf;
    auto abort = [&](uint8_t error = errorAbort) {
        answer.ok = false;
        answer.error = error;
        answer.status = statusError;
        answer.data.clear();
        return answer;
    };
    if (identify.empty())
        return abort(); // no drive at this position
    if (std::find(device.abortedCommands.begin(), device.abortedCommands.end(), tf.command) !=
        device.abortedCommands.end())
        return abort();

    auto dataFrom = [&](const std::vector<uint8_t>& source) {
        if (transfer != Transfer::in || source.empty())
            return abort();
        answer.data = source;
        answer.data.resize(512, 0);
        return answer;
    };

    switch (tf.command)
    {
    case 0xEC: // IDENTIFY DEVICE
        return dataFrom(identify);
    case 0xB0: // SMART
        if (tf.lbaMid != 0x4F || tf.lbaHigh != 0xC2)
            return abort();
        switch (tf.features)
        {
        case 0xD0: return dataFrom(device.smartData);
        case 0xD1: return dataFrom(device.smartThresholds);
        case 0xD8: // ENABLE OPERATIONS
        case 0xD9: // DISABLE OPERATIONS
            return transfer == Transfer::none ? answer : abort();
        case 0xDA: // RETURN STATUS
            if (transfer != Transfer::none)
                return abort();
            if (device.smartThresholdExceeded)
            {
                answer.registers.lbaMid = 0xF4;
                answer.registers.lbaHigh = 0x2C;
            }
            return answer;
        default: return abort();
        }
    case 0x20: // READ SECTORS
    case 0xC4: // READ MULTIPLE
    case 0xC8: // READ DMA
    case 0x24: // READ SECTORS EXT
    case 0x25: // READ DMA EXT
    case 0x29: // READ MULTIPLE EXT
    {
        const bool is48 = tf.command == 0x24 || tf.command == 0x25 || tf.command == 0x29;
        if (transfer != Transfer::in || is48 != extend)
            return abort();
        const uint64_t lba = lbaOf(tf, extend);
        const uint64_t count = countOf(tf, extend);
        if (lba + count > device.capacity / 512)
            return abort(errorIdNotFound);
        answer.data.assign(count * 512, 0);
        return answer;
    }
    case 0x30: // WRITE SECTORS
    case 0xC5: // WRITE MULTIPLE
    case 0xCA: // WRITE DMA
    case 0x34: // WRITE SECTORS EXT
    case 0x35: // WRITE DMA EXT
    case 0x39: // WRITE MULTIPLE EXT
    {
        const bool is48 = tf.command == 0x34 || tf.command == 0x35 || tf.command == 0x39;
        if (transfer != Transfer::out || is48 != extend)
            return abort();
        if (lbaOf(tf, extend) + countOf(tf, extend) > device.capacity / 512)
            return abort(errorIdNotFound);
        return answer;
    }
    default:
        return abort();
    }
}

struct ScsiAnswer
{
    uint8_t status = 0;
    std::vector<uint8_t> sense;
    std::vector<uint8_t> data;
};

ScsiAnswer checkCondition(std::vector<uint8_t> sense)
{
    ScsiAnswer answer;
    answer.status = scsiCheckCondition;
    answer.sense = std::move(sense);
    return answer;
}

std::vector<uint8_t> fixedSense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

// The ATA registers of a pass-through command in the sense form the device uses.
std::vector<uint8_t> ataSense(uint8_t key, uint8_t asc, uint8_t ascq, const AtaAnswer& ata, bool extend,
                              bool descriptor)
{
    const TaskFile& r = ata.registers;
    if (descriptor)
    {
        return {0x72, key, asc, ascq, 0, 0, 0, 14,
                0x09, 0x0C, static_cast<uint8_t>(extend ? 1 : 0), ata.error,
                r.hobCount, r.count, r.hobLbaLow, r.lbaLow, r.hobLbaMid, r.lbaMid, r.hobLbaHigh, r.lbaHigh,
                r.device, ata.status};
    }
    std::vector<uint8_t> sense = fixedSense(key, asc, ascq);
    sense[0] |= 0x80; // the information field is valid
    sense[3] = ata.error;
    sense[4] = ata.status;
    sense[5] = r.device;
    sense[6] = r.count;
    sense[8] = static_cast<uint8_t>((extend ? 0x80 : 0) | (r.hobCount ? 0x40 : 0) |
                                    (r.hobLbaLow || r.hobLbaMid || r.hobLbaHigh ? 0x20 : 0));
    sense[9] = r.lbaLow;
    sense[10] = r.lbaMid;
    sense[11] = r.lbaHigh;
    return sense;
}

ScsiAnswer ataPassThrough16(const SimulatedDevice& device, const sg_io_hdr_t& header, const uint8_t* cdb)
{
    const uint8_t protocol = (cdb[1] >> 1) & 0x0F;
    const bool extend = cdb[1] & 0x01;
    const bool checkConditionWanted = cdb[2] & 0x20;
    const bool fromDevice = cdb[2] & 0x08;
    const uint8_t lengthField = cdb[2] & 0x03;

    Transfer transfer;
    switch (protocol)
    {
    case 3: // non-data
    case 9: // device reset
        transfer = Transfer::none;
        if (lengthField != 0 || header.dxfer_len != 0)
            return checkCondition(fixedSense(senseIllegalRequest, 0x24, 0x00));
        break;
    case 4:  // PIO data-in
    case 10: // UDMA data-in
        transfer = Transfer::in;
        if (!fromDevice || header.dxfer_direction != SG_DXFER_FROM_DEV || lengthField == 0)
            return checkCondition(fixedSense(senseIllegalRequest, 0x24, 0x00));
        break;
    case 5:  // PIO data-out
    case 11: // UDMA data-out
        transfer = Transfer::out;
        if (fromDevice || header.dxfer_direction != SG_DXFER_TO_DEV || lengthField == 0)
            return checkCondition(fixedSense(senseIllegalRequest, 0x24, 0x00));
        break;
    default:
        return checkCondition(fixedSense(senseIllegalRequest, 0x24, 0x00));
    }

    TaskFile tf;
    tf.hobCount = cdb[5];
    tf.count = cdb[6];
    tf.hobLbaLow = cdb[7];
    tf.lbaLow = cdb[8];
    tf.hobLbaMid = cdb[9];
    tf.lbaMid = cdb[10];
    tf.hobLbaHigh = cdb[11];
    tf.lbaHigh = cdb[12];
    tf.device = cdb[13];
    tf.command = cdb[14];
    tf.features = cdb[4];
    if (!extend)
        tf.hobCount = tf.hobLbaLow = tf.hobLbaMid = tf.hobLbaHigh = 0;

    // The kernel's ATA layer has one drive per link and ignores the slave bit;
    // a bridge passes it on to the second drive, if there is one.
    const bool slave = device.kind == SimulatedKind::usbSATBridge && (tf.device & 0x10);
    const AtaAnswer ata = runAta(device, slave ? device.slaveIdentify : device.identify, tf, extend, transfer);

    ScsiAnswer answer;
    if (!ata.ok)
        return checkCondition(ataSense(senseAbortedCommand, 0x00, 0x00, ata, extend, device.descriptorSense));
    if (checkConditionWanted)
        answer = checkCondition(ataSense(senseRecoveredError, 0x00, 0x1D, ata, extend, device.descriptorSense));
    answer.data = ata.data;
    return answer;
}

ScsiAnswer inquiry(const SimulatedDevice& device, const uint8_t* cdb)
{
    if (cdb[1] & 0x01) // vital product data pages are not simulated
        return checkCondition(fixedSense(senseIllegalRequest, 0x24, 0x00));
    ScsiAnswer answer;
    answer.data = device.kind == SimulatedKind::libataDisk ? libataInquiry(device.identify) : device.inquiry;
    const size_t allocation = size_t{cdb[3]} << 8 | cdb[4];
    if (answer.data.size() > allocation)
        answer.data.resize(allocation);
    return answer;
}

// READ MEDIA SERIAL NUMBER (12-byte CDB, service action 01h): a 4-byte
// big-endian length, then the serial.
ScsiAnswer mediaSerialNumber(const SimulatedDevice& device, const uint8_t* cdb)
{
    if ((cdb[1] & 0x1F) != 0x01)
        return checkCondition(fixedSense(senseIllegalRequest, 0x24, 0x00));
    ScsiAnswer answer;
    const size_t length = device.mediaSerial.size();
    answer.data = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                   static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    answer.data.insert(answer.data.end(), device.mediaSerial.begin(), device.mediaSerial.end());
    const size_t allocation = size_t{cdb[6]} << 24 | size_t{cdb[7]} << 16 | size_t{cdb[8]} << 8 | cdb[9];
    if (answer.data.size() > allocation)
        answer.data.resize(allocation);
    return answer;
}

ScsiAnswer scsiCommand(const SimulatedDevice& device, const sg_io_hdr_t& header, const uint8_t* cdb)
{
    switch (cdb[0])
    {
    case 0x00: // TEST UNIT READY
        return {};
    case 0x12:
        return inquiry(device, cdb);
    case 0xAB:
        if (!device.mediaSerial.empty() && header.cmd_len == 12)
            return mediaSerialNumber(device, cdb);
        break;
    case 0x85:
        if (device.kind == SimulatedKind::libataDisk || device.kind == SimulatedKind::usbSATBridge)
            return ataPassThrough16(device, header, cdb);
        break;
    default:
        break;
    }
    return checkCondition(fixedSense(senseIllegalRequest, 0x20, 0x00)); // invalid command operation code
}

// HDIO_DRIVE_TASK: command, features, count, LBA low, mid, high, device;
// answered with status, error, count, LBA low, mid, high, device.
int driveTask(const SimulatedDevice& device, uint8_t* args)
{
    TaskFile tf;
    tf.command = args[0];
    tf.features = args[1];
    tf.count = args[2];
    tf.lbaLow = args[3];
    tf.lbaMid = args[4];
    tf.lbaHigh = args[5];
    tf.device = args[6] & 0x4F;
    const AtaAnswer ata = runAta(device, device.identify, tf, false, Transfer::none);
    // The kernel copies the registers only out of descriptor sense.
    if (device.descriptorSense)
    {
        args[0] = ata.status;
        args[1] = ata.error;
        args[2] = ata.registers.count;
        args[3] = ata.registers.lbaLow;
        args[4] = ata.registers.lbaMid;
        args[5] = ata.registers.lbaHigh;
        args[6] = ata.registers.device;
    }
    return ata.ok ? 0 : -EIO;
}

// HDIO_DRIVE_CMD: command, sector count (LBA low for SMART), features, the
// number of sectors to read (the sector count too for SMART), then those
// sectors of data in; answered with status, error, count when the kernel has
// them. Every other register is 0, but for the SMART signature.
int driveCommand(const SimulatedDevice& device, uint8_t* args)
{
    TaskFile tf;
    tf.command = args[0];
    tf.features = args[2];
    if (tf.command == 0xB0)
    {
        tf.lbaLow = args[1];
        tf.count = args[3];
        tf.lbaMid = 0x4F;
        tf.lbaHigh = 0xC2;
    }
    else
    {
        tf.count = args[1];
    }
    const bool dataIn = args[3] != 0;
    const AtaAnswer ata = runAta(device, device.identify, tf, false, dataIn ? Transfer::in : Transfer::none);
    // The kernel reads exactly args[3] sectors: a drive with more or fewer to
    // send breaks the transfer, and the request fails.
    if (ata.ok && dataIn && ata.data.size() != size_t{args[3]} * 512)
        return -EIO;
    // Data-in commands are sent without CK_COND: their registers come back
    // only with an error, and only in descriptor sense.
    const bool registersBack = device.descriptorSense && (!dataIn || !ata.ok);
    if (registersBack)
    {
        args[0] = ata.status;
        args[1] = ata.error;
        args[2] = ata.registers.count;
    }
    if (!ata.ok)
        return -EIO;
    if (dataIn && !ata.data.empty())
        std::memcpy(args + 4, ata.data.data(), std::min<size_t>(ata.data.size(), size_t{args[3]} * 512));
    return 0;
}
} // namespace

SimulatedDevice SimulatedDevice::libataDisk(std::vector<uint8_t> identify)
{
    SimulatedDevice device;
    device.kind = SimulatedKind::libataDisk;
    device.identify = std::move(identify);
    return device;
}

SimulatedDevice SimulatedDevice::libataDisk(const AtaSmartBlob& drive)
{
    SimulatedDevice device = libataDisk(drive.identify);
    device.smartData = drive.smartData;
    device.smartThresholds = drive.smartThresholds;
    // The saved status is a big-endian 1 when SMART reported the drive as good.
    device.smartThresholdExceeded = drive.smartStatus.size() == 4 && drive.smartStatus[3] != 1;
    return device;
}

SimulatedDevice SimulatedDevice::usbSATBridge(std::vector<uint8_t> identify, std::vector<uint8_t> inquiry)
{
    SimulatedDevice device;
    device.kind = SimulatedKind::usbSATBridge;
    device.identify = std::move(identify);
    device.inquiry = std::move(inquiry);
    device.descriptorSense = true;
    return device;
}

SimulatedDevice SimulatedDevice::usbNVMeBridge(std::vector<uint8_t> inquiry)
{
    SimulatedDevice device;
    device.kind = SimulatedKind::usbNVMeBridge;
    device.inquiry = std::move(inquiry);
    return device;
}

SimulatedDevice SimulatedDevice::scsiDisk(std::vector<uint8_t> inquiry)
{
    SimulatedDevice device;
    device.kind = SimulatedKind::scsiDisk;
    device.inquiry = std::move(inquiry);
    return device;
}

SimulatedDevice SimulatedDevice::nvmeNamespace(std::vector<uint8_t> identifyController)
{
    SimulatedDevice device;
    device.kind = SimulatedKind::nvmeNamespace;
    device.nvmeIdentify = std::move(identifyController);
    return device;
}

SimulatedDevice SimulatedDevice::virtioDisk()
{
    return SimulatedDevice{};
}

std::vector<uint8_t> libataInquiry(const std::vector<uint8_t>& identify)
{
    std::vector<uint8_t> data(96, 0);
    data[2] = 0x05; // SPC-3
    data[3] = 0x02;
    data[4] = 96 - 5;
    std::memcpy(&data[8], "ATA     ", 8);
    auto idText = [&](size_t word, size_t words, uint8_t* out) {
        for (size_t i = 0; i < words * 2; ++i)
            out[i] = identify.size() >= 512 ? identify[word * 2 + (i ^ 1)] : ' ';
    };
    idText(27, 8, &data[16]);
    idText(25, 2, &data[32]); // the last four characters of the firmware revision ...
    if (std::memcmp(&data[32], "    ", 4) == 0)
        idText(23, 2, &data[32]); // ... unless they are blank
    return data;
}

DeviceSimulator::DeviceSimulator() : FPrevious(Platform::installDeviceIo(this)) {}

DeviceSimulator::~DeviceSimulator()
{
    Platform::installDeviceIo(FPrevious);
}

SimulatedDevice& DeviceSimulator::add(const std::string& path, SimulatedDevice device)
{
    return FDevices[path] = std::move(device);
}

SimulatedDevice* DeviceSimulator::deviceOf(int fd)
{
    const auto open = FOpen.find(fd);
    return open == FOpen.end() ? nullptr : &FDevices.at(open->second);
}

int DeviceSimulator::open(const std::string& path, int flags)
{
    const auto found = FDevices.find(path);
    if (found == FDevices.end())
        return -ENOENT;
    // A path-only open asks for no access and reaches no driver: neither the
    // node's permissions, nor a device policy, nor a holder refuse it.
    const int openError = found->second.openError;
    const bool refusesAccessOnly = openError == EACCES || openError == EPERM || openError == EBUSY;
    if (openError && !(refusesAccessOnly && (flags & O_PATH)))
        return -openError;
    const bool writing = (flags & O_ACCMODE) != O_RDONLY && !(flags & O_PATH);
    if (found->second.readOnly && writing)
        return -EACCES;
    if (found->second.writeOpenError && writing)
        return -found->second.writeOpenError;
    if (!found->second.mediumPresent && !(flags & O_NONBLOCK))
        return -ENOMEDIUM;
    const int fd = FNextDescriptor++;
    FOpen[fd] = path;
    return fd;
}

int DeviceSimulator::close(int fd)
{
    return FOpen.erase(fd) ? 0 : -EBADF;
}

int DeviceSimulator::ioctl(int fd, unsigned long request, void* argument)
{
    SimulatedDevice* device = deviceOf(fd);
    if (!device)
        return -EBADF;
    ReceivedCommand received;
    received.path = FOpen.at(fd);
    received.request = request;

    if (request == SG_IO)
    {
        auto* header = static_cast<sg_io_hdr_t*>(argument);
        received.sg = *header;
        if (header->cmdp && header->cmd_len)
            received.cdb.assign(header->cmdp, header->cmdp + header->cmd_len);
        if (header->dxfer_direction == SG_DXFER_TO_DEV && header->dxferp)
            received.dataOut.assign(static_cast<const uint8_t*>(header->dxferp),
                                    static_cast<const uint8_t*>(header->dxferp) + header->dxfer_len);
        FReceived.push_back(received);

        if (device->sgioError)
            return -device->sgioError;
        if (device->kind == SimulatedKind::nvmeNamespace || device->kind == SimulatedKind::virtioDisk)
            return -ENOTTY;
        if (header->interface_id != 'S')
            return -ENOSYS;
        if (header->cmd_len < 6 || header->cmd_len > 16 || !header->cmdp)
            return -EINVAL;

        header->status = header->masked_status = header->msg_status = 0;
        header->sb_len_wr = 0;
        header->driver_status = 0;
        header->host_status = device->hostStatus;
        header->resid = static_cast<int>(header->dxfer_len);
        header->duration = 1;
        header->info = 0;
        if (device->hostStatus != 0)
            return 0; // never reached the device

        const ScsiAnswer answer = scsiCommand(*device, *header, header->cmdp);
        header->status = answer.status;
        header->masked_status = static_cast<uint8_t>(answer.status >> 1);
        if (!answer.sense.empty())
        {
            header->sb_len_wr = static_cast<uint8_t>(std::min<size_t>(header->mx_sb_len, answer.sense.size()));
            if (header->sbp)
                std::memcpy(header->sbp, answer.sense.data(), header->sb_len_wr);
            header->driver_status = driverSense;
            header->info = 1;
        }
        if (header->dxfer_direction == SG_DXFER_FROM_DEV && header->dxferp)
        {
            const size_t copied = std::min<size_t>(header->dxfer_len, answer.data.size());
            if (copied)
                std::memcpy(header->dxferp, answer.data.data(), copied);
            header->resid = static_cast<int>(header->dxfer_len - copied);
        }
        else if (header->dxfer_direction == SG_DXFER_TO_DEV && answer.status == 0)
        {
            header->resid = 0;
        }
        return 0;
    }

    if (request == HDIO_DRIVE_TASK || request == HDIO_DRIVE_CMD)
    {
        auto* args = static_cast<uint8_t*>(argument);
        const size_t headerSize = request == HDIO_DRIVE_TASK ? 7 : 4;
        received.hdio.assign(args, args + headerSize);
        FReceived.push_back(received);
        if (device->kind != SimulatedKind::libataDisk)
            return -ENOTTY;
        return request == HDIO_DRIVE_TASK ? driveTask(*device, args) : driveCommand(*device, args);
    }

    if (request == NVME_IOCTL_ADMIN_CMD)
    {
        auto* command = static_cast<nvme_admin_cmd*>(argument);
        received.nvme = *command;
        FReceived.push_back(received);
        if (device->nvmeError)
            return -device->nvmeError;
        if (device->kind != SimulatedKind::nvmeNamespace)
            return -ENOTTY;
        constexpr int invalidOpcode = 0x4001;
        constexpr int invalidField = 0x4002;
        if (command->opcode != 0x06)
            return invalidOpcode;
        if ((command->cdw10 & 0xFF) != 1 || command->data_len < 4096 || device->nvmeIdentify.size() < 4096)
            return invalidField;
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(command->addr)), device->nvmeIdentify.data(), 4096);
        return 0;
    }

    FReceived.push_back(received);
    if (device->sectorSize != 0)
    {
        switch (request)
        {
        case BLKGETSIZE64:
            *static_cast<uint64_t*>(argument) = device->mediumPresent ? device->capacity : 0;
            return 0;
        case BLKSSZGET:
            *static_cast<int*>(argument) = static_cast<int>(device->sectorSize);
            return 0;
        case BLKROGET:
            *static_cast<int*>(argument) = device->writeProtected ? 1 : 0;
            return 0;
        default:
            break;
        }
    }
    return -ENOTTY;
}

int DeviceSimulator::fstat(int fd, struct stat& status)
{
    if (!deviceOf(fd))
        return -EBADF;
    const SimulatedDevice& device = *deviceOf(fd);
    status = {};
    status.st_mode = S_IFBLK | 0660;
    status.st_rdev = makedev(device.major, device.minor);
    return 0;
}

int DeviceSimulator::statvfs(const std::string& path, struct statvfs& status)
{
    // Device nodes live on a file system without space of its own.
    if (FDevices.find(path) == FDevices.end())
        return -ENOENT;
    status = {};
    status.f_bsize = status.f_frsize = 4096;
    return 0;
}

int64_t DeviceSimulator::pread(int fd, void* buffer, size_t size, int64_t offset)
{
    const SimulatedDevice* device = deviceOf(fd);
    if (!device)
        return -EBADF;
    if (offset < 0)
        return -EINVAL;
    if (!device->mediumPresent)
        return -ENOMEDIUM;
    if (static_cast<uint64_t>(offset) >= device->capacity)
        return 0;
    const size_t done = static_cast<size_t>(std::min<uint64_t>(size, device->capacity - static_cast<uint64_t>(offset)));
    std::memset(buffer, 0, done);
    return static_cast<int64_t>(done);
}

int64_t DeviceSimulator::pwrite(int fd, const void*, size_t size, int64_t offset)
{
    const SimulatedDevice* device = deviceOf(fd);
    if (!device)
        return -EBADF;
    if (offset < 0)
        return -EINVAL;
    if (device->readOnly)
        return -EBADF;
    if (!device->mediumPresent)
        return -ENOMEDIUM;
    if (static_cast<uint64_t>(offset) >= device->capacity)
        return -ENOSPC;
    return static_cast<int64_t>(std::min<uint64_t>(size, device->capacity - static_cast<uint64_t>(offset)));
}

int DeviceSimulator::fsync(int fd)
{
    const SimulatedDevice* device = deviceOf(fd);
    if (!device)
        return -EBADF;
    return -device->flushError;
}

int DeviceSimulator::syncFileRange(int fd, int64_t, int64_t, unsigned)
{
    return fsync(fd);
}

std::string requestName(const ReceivedCommand& command)
{
    if (command.request == SG_IO && !command.cdb.empty())
    {
        char text[16];
        std::snprintf(text, sizeof text, "SG_IO %02x", command.cdb[0]);
        return text;
    }
    if (command.request == HDIO_DRIVE_CMD)
        return "HDIO_CMD";
    if (command.request == HDIO_DRIVE_TASK)
        return "HDIO_TASK";
    if (command.request == NVME_IOCTL_ADMIN_CMD)
        return "NVME";
    return "other";
}

Requests requestNames(const std::vector<ReceivedCommand>& received)
{
    Requests names;
    for (const ReceivedCommand& command : received)
        names.push_back(requestName(command));
    return names;
}

bool isPassThrough(unsigned long request)
{
    return request == SG_IO || request == HDIO_DRIVE_CMD || request == HDIO_DRIVE_TASK ||
           request == NVME_IOCTL_ADMIN_CMD;
}

bool isPassThrough(const ReceivedCommand& command)
{
    return isPassThrough(command.request);
}

} // namespace TestSupport
