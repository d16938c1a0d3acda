#include "devop/DeviceOperationManagerLinux.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "devop/ATACommand.h"
#include "devop/ATAStrings.h"
#include "devop/SCSICommand.h"
#include "devop/SCSICommandATAPassThrough.h"
#include "platform/DeviceIo.h"
#include "platform/SysfsNode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <linux/hdreg.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>

using ErrorCodes::EResult;


// The transports: how SCSI, ATA, SMART and NVMe requests reach the kernel.

namespace DevOp
{

namespace
{
constexpr uint8_t senseAreaSize = 128;

// Parts of the SG_IO answer that say the command never completed on the
// device (kernel SCSI documentation: host byte and driver byte).
constexpr uint16_t hostNoConnect = 0x01;
constexpr uint16_t hostTimeOut = 0x03;
constexpr uint16_t driverTimeout = 0x06;
constexpr uint16_t driverSense = 0x08;

// What a drive reports after a command that went well, when the kernel gave
// no registers back.
constexpr uint8_t statusReady = 0x50;

constexpr uint8_t nvmeAdminIdentify = 0x06;
constexpr uint32_t nvmeCNSController = 1;
constexpr uint32_t nvmeIdentifySize = 4096;
constexpr uint32_t nvmeTimeoutMs = 10000;

std::string hex(unsigned value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", value);
    return digits;
}

// errno for an SG_IO that the ioctl accepted but the host adapter or the
// driver failed; 0 when the command reached the device and came back.
int transportError(const sg_io_hdr_t& header)
{
    const unsigned driver = header.driver_status & ~driverSense;
    if (header.host_status == 0 && driver == 0)
        return 0;
    if (header.host_status == hostTimeOut || (driver & 0x0F) == driverTimeout)
        return ETIMEDOUT;
    if (header.host_status == hostNoConnect)
        return ENODEV;
    return EIO;
}

unsigned timeoutMs(uint32_t seconds)
{
    return seconds >= UINT_MAX / 1000 ? UINT_MAX - 1 : seconds * 1000;
}
} // namespace

EResult DeviceOperationManagerLinux::performOperation(Operation& operation)
{
    switch (operation.getOperationType())
    {
    case otSCSI:
        if (auto* command = dynamic_cast<SCSICommand*>(&operation))
            return performSCSICommand(*command);
        break;
    case otATA:
        if (auto* command = dynamic_cast<ATACommand*>(&operation))
            return FDeviceType == dtATAOverSCSI ? performATAOverSCSI(*command) : performATACommand(*command);
        break;
    default:
        return ErrorCodes::resNotImplemented;
    }
    LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::performOperation")
        << "operation of type " << operation.getOperationType() << " is not a command of that type";
    return ErrorCodes::resInvalidParameter;
}

bool DeviceOperationManagerLinux::exchangeSGIO(SCSICommand& command, int& error)
{
    uint8_t cdb[16] = {};
    std::memcpy(cdb, command.getCDB(), command.getCDBSize());
    uint8_t sense[senseAreaSize] = {};

    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmd_len = command.getCDBSize();
    header.cmdp = cdb;
    header.mx_sb_len = senseAreaSize;
    header.sbp = sense;
    // The kernel refuses a transfer length without a direction.
    header.dxfer_direction = SG_DXFER_NONE;
    if (command.getBufferSize() != 0 && command.getDataDirection() == ddOut)
        header.dxfer_direction = SG_DXFER_TO_DEV;
    else if (command.getBufferSize() != 0 && command.getDataDirection() == ddIn)
        header.dxfer_direction = SG_DXFER_FROM_DEV;
    if (header.dxfer_direction != SG_DXFER_NONE)
    {
        header.dxfer_len = command.getBufferSize();
        header.dxferp = command.getBuffer();
    }
    header.timeout = timeoutMs(command.getTimeout());

    const int result = Platform::deviceIo().ioctl(FHandle, SG_IO, &header);
    error = result < 0 ? -result : transportError(header);
    if (error != 0)
    {
        if (result >= 0)
            LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::exchangeSGIO")
                << "SG_IO " << command.printedName() << " on " << FPath << " ended with host status 0x"
                << hex(header.host_status) << " driver status 0x" << hex(header.driver_status);
        return false;
    }
    const size_t senseLength = std::min<size_t>(header.sb_len_wr, senseAreaSize);
    command.setSense(SCSISense(header.status, sense, senseLength));
    return true;
}

EResult DeviceOperationManagerLinux::performSCSICommand(SCSICommand& command)
{
    const uint8_t cdbSize = command.getCDBSize();
    if (cdbSize == 0 || cdbSize > 16)
    {
        // The kernel carries at most 16 CDB bytes and no command here needs more.
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::performSCSICommand")
            << "cannot send " << command.printedName() << ": a CDB of " << static_cast<unsigned>(cdbSize) << " bytes";
        return cdbSize == 0 ? ErrorCodes::resInvalidParameter : ErrorCodes::resNotSupported;
    }
    if (!reaches(routeSCSI, "Not sent: SCSI " + command.printedName()))
        return ErrorCodes::mapErrno(FLastError);
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performSCSICommand")
        << "Attempting IOCTL_SCSI_PASS_THROUGH_DIRECT on " << FPath << " for " << command.printedName();
    int error = 0;
    if (!exchangeSGIO(command, error))
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performSCSICommand")
            << "Failed IOCTL_SCSI_PASS_THROUGH_DIRECT on " << FPath << " for " << command.printedName();
        FLastError = error;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::performSCSICommand")
            << "ioctl SCSI_PTD failed for " << command.printedName() << ": " << Utils::errnoText(error);
        return ErrorCodes::mapErrno(error);
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performSCSICommand")
        << "Completed IOCTL_SCSI_PASS_THROUGH_DIRECT on " << FPath << " for " << command.printedName();
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performSCSICommand")
        << "SCSI " << command.printedName() << " on " << FPath << " returned " << 0 << " Sense "
        << command.getSense().text();
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::performATACommand(ATACommand& command)
{
    EResult result;
    switch (FATAMode)
    {
    case -1:
        result = executeATACommandDirect(command);
        if (result == ErrorCodes::resInvalidParameter || result == ErrorCodes::resInvalidRequestType)
        {
            result = executeATACommandIndirect(command);
            FATAMode = 1;
        }
        else
        {
            FATAMode = 0;
        }
        break;
    case 0:
        result = executeATACommandDirect(command);
        break;
    case 1:
        result = executeATACommandIndirect(command);
        break;
    default:
        result = ErrorCodes::resInternalError;
        break;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performATACommand")
        << "ATA " << command.printedName() << " on " << FPath << " returned " << result << " Status 0x"
        << hex(command.getStatus()) << " Error 0x" << hex(command.getError());
    return result;
}

EResult DeviceOperationManagerLinux::sendWrappedATA(SCSICommand& wrapper, ATACommand& command, const char* routeName)
{
    wrapper.prepare();
    const EResult result = performSCSICommand(wrapper);
    if (result != ErrorCodes::resOK)
        wrapper.executionFailed();
    else
        wrapper.executionCompleted();
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::sendWrappedATA")
        << routeName << " " << command.printedName() << " on " << FPath << " returned " << result;
    return result;
}

EResult DeviceOperationManagerLinux::performATAOverSCSI(ATACommand& command)
{
    if (FDeviceNumber != -1 && command.getMasterSlave() == msUndefined)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performATAOverSCSI")
            << "Using preset DN " << FDeviceNumber << " for " << command.printedName();
        command.setMasterSlave(FDeviceNumber != 0 ? msSlave : msMaster);
    }
    if (command.getMasterSlave() == msUndefined)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::performATAOverSCSI")
            << "MS undefined for " << command.printedName();
        return ErrorCodes::resInvalidConfiguration;
    }
    SCSICommandATAPassThrough wrapper(command);
    return sendWrappedATA(wrapper, command, "ATA over SCSI");
}

EResult DeviceOperationManagerLinux::performATAOverSCSI_CC(ATACommand& command)
{
    SCSICommandATAPassThroughCC wrapper(command);
    return sendWrappedATA(wrapper, command, "ATA over SCSI CC");
}

EResult DeviceOperationManagerLinux::executeATACommandDirect(ATACommand& command)
{
    if (!reaches(routeATA, "Not sent: ATA " + command.printedName()))
        return ErrorCodes::mapErrno(FLastError);
    SCSICommandATAPassThrough wrapper(command);
    wrapper.setDirectRoute(true);
    wrapper.prepare();
    int error = 0;
    if (!exchangeSGIO(wrapper, error))
    {
        wrapper.executionFailed();
        FLastError = error;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::executeATACommandDirect")
            << "ioctl ATA_PTD failed for " << command.printedName() << ": " << Utils::errnoText(error);
        return ErrorCodes::mapErrno(error);
    }
    wrapper.executionCompleted();
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::executeATACommandIndirect(ATACommand& command)
{
    auto refuse = [&](const char* why) {
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::executeATACommandIndirect")
            << "ioctl ATA_PT cannot carry " << command.printedName() << ": " << why;
        return ErrorCodes::resInvalidRequestType;
    };
    if (command.is48Bit())
        return refuse("48-bit command");
    if (command.isDMA())
        return refuse("DMA command");
    if (command.getDataDirection() == ddOut)
        return refuse("data out");
    if (!reaches(routeATA, "Not sent: ATA " + command.printedName()))
        return ErrorCodes::mapErrno(FLastError);

    const ATACommand::Registers& in = command.FInCurrent;
    const uint8_t code = in[ATACommand::regCommand];
    int request;
    AlignedBuffer arguments;
    size_t dataBytes = 0;
    if (command.getDataDirection() == ddNone)
    {
        // command, features, count, LBA low, mid, high, device
        request = HDIO_DRIVE_TASK;
        if (!arguments.resize(HDIO_DRIVE_TASK_HDR_SIZE))
            return ErrorCodes::resInternalError;
        uint8_t* args = arguments.data();
        args[0] = code;
        args[1] = in[ATACommand::regFeatures];
        args[2] = in[ATACommand::regCount];
        args[3] = in[ATACommand::regLBALow];
        args[4] = in[ATACommand::regLBAMid];
        args[5] = in[ATACommand::regLBAHigh];
        args[6] = in[ATACommand::regDevice];
    }
    else
    {
        // command, sector count (LBA low for SMART), features, the number of
        // sectors to read, then those sectors of data. The kernel gives a
        // SMART command its signature in LBA mid and high and the sector count
        // from the fourth byte; every other command gets an LBA of 0.
        const uint8_t count = in[ATACommand::regCount];
        const bool isSMART = code == ataSMART;
        const uint8_t expectedMid = isSMART ? ATACommandSMART::signatureMid : 0;
        const uint8_t expectedHigh = isSMART ? ATACommandSMART::signatureHigh : 0;
        if (count == 0)
            return refuse("data in without a sector count");
        if ((!isSMART && in[ATACommand::regLBALow] != 0) || in[ATACommand::regLBAMid] != expectedMid ||
            in[ATACommand::regLBAHigh] != expectedHigh || (in[ATACommand::regDevice] & 0x0F) != 0)
            return refuse("an LBA the request cannot carry");
        if (count > command.getBufferSectors())
        {
            LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::executeATACommandIndirect")
                << command.printedName() << " asks for " << static_cast<unsigned>(count) << " sectors with a buffer of "
                << static_cast<unsigned>(command.getBufferSectors());
            return ErrorCodes::resInvalidParameter;
        }
        request = HDIO_DRIVE_CMD;
        dataBytes = size_t{count} * ATACommand::sectorSize;
        if (!arguments.resize(HDIO_DRIVE_CMD_HDR_SIZE + dataBytes))
            return ErrorCodes::resInternalError;
        uint8_t* args = arguments.data();
        args[0] = code;
        args[1] = isSMART ? in[ATACommand::regLBALow] : count;
        args[2] = in[ATACommand::regFeatures];
        args[3] = count;
    }

    const int result = Platform::deviceIo().ioctl(FHandle, static_cast<unsigned long>(request), arguments.data());
    const uint8_t* args = arguments.data();
    // The kernel writes the registers over the request only when the drive
    // returned them; otherwise the command byte is still in place of the status.
    const bool registersReturned = args[0] != code;
    const int error = result < 0 ? -result : 0;
    const bool driveError = error == EIO && registersReturned && (args[0] & ATACommand::statusERR);
    if (error != 0 && !driveError)
    {
        FLastError = error;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::executeATACommandIndirect")
            << "ioctl ATA_PT failed for " << command.printedName() << ": " << Utils::errnoText(error);
        return ErrorCodes::mapErrno(error);
    }

    ATACommand::Registers& out = command.FOutCurrent;
    out = in;
    out[ATACommand::regError] = 0;
    out[ATACommand::regStatus] = statusReady;
    command.FOutPrevious = {};
    if (registersReturned)
    {
        out[ATACommand::regStatus] = args[0];
        out[ATACommand::regError] = args[1];
        out[ATACommand::regCount] = args[2];
        if (request == HDIO_DRIVE_TASK)
        {
            out[ATACommand::regLBALow] = args[3];
            out[ATACommand::regLBAMid] = args[4];
            out[ATACommand::regLBAHigh] = args[5];
            out[ATACommand::regDevice] = args[6];
        }
    }
    if (dataBytes && !driveError)
        std::memcpy(command.getBuffer(), args + HDIO_DRIVE_CMD_HDR_SIZE, dataBytes);
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::sendSMART(ATACommand& command, const char* requestName)
{
    const EResult result = executeATACommandIndirect(command);
    if (result != ErrorCodes::resOK)
        return result;
    if (command.hasError())
    {
        FLastError = EIO;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::sendSMART")
            << requestName << " on " << FPath << ": the drive reported error 0x" << hex(command.getError())
            << " status 0x" << hex(command.getStatus());
        return ErrorCodes::resIOError;
    }
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::smartEnableOperations()
{
    ATACommandSMART command(ATACommandSMART::smartEnableOperations, ddNone);
    return sendSMART(command, "SMART ENABLE OPERATIONS");
}

EResult DeviceOperationManagerLinux::smartIdentify(std::vector<uint8_t>& identify)
{
    ATACommandIdentifyDevice command;
    const EResult result = sendSMART(command, "SMART IDENTIFY");
    if (result == ErrorCodes::resOK)
        identify.assign(command.getBuffer(), command.getBuffer() + command.getBufferSize());
    return result;
}

EResult DeviceOperationManagerLinux::smartReturnStatus(bool* thresholdExceeded)
{
    ATACommandSMART command(ATACommandSMART::smartReturnStatus, ddNone);
    const EResult result = sendSMART(command, "SMART RETURN STATUS");
    if (result == ErrorCodes::resOK && thresholdExceeded)
        *thresholdExceeded = command.FOutCurrent[ATACommand::regLBAMid] == ATACommandSMART::exceededMid &&
                             command.FOutCurrent[ATACommand::regLBAHigh] == ATACommandSMART::exceededHigh;
    return result;
}

EResult DeviceOperationManagerLinux::nvmeIdentifyController(AlignedBuffer& data)
{
    if (!data.resize(nvmeIdentifySize))
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::nvmeIdentifyController")
            << "cannot allocate the identify buffer";
        return ErrorCodes::resInternalError;
    }
    if (!reaches(routeNVMe, "Not sent: NVMe identify controller"))
        return ErrorCodes::mapErrno(FLastError);
    nvme_admin_cmd command{};
    command.opcode = nvmeAdminIdentify;
    command.addr = reinterpret_cast<uintptr_t>(data.data());
    command.data_len = nvmeIdentifySize;
    command.cdw10 = nvmeCNSController;
    command.timeout_ms = nvmeTimeoutMs;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::nvmeIdentifyController")
        << "Attempting NVMe identify controller on " << FPath;
    const int result = Platform::deviceIo().ioctl(FHandle, NVME_IOCTL_ADMIN_CMD, &command);
    if (result < 0)
    {
        FLastError = -result;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::nvmeIdentifyController")
            << "ioctl NVME_ADMIN_CMD failed for identify controller on " << FPath << ": "
            << Utils::errnoText(FLastError);
        return ErrorCodes::mapErrno(FLastError);
    }
    if (result > 0)
    {
        // A positive answer is the controller's own completion status.
        FLastError = EIO;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::nvmeIdentifyController")
            << "NVMe identify controller on " << FPath << " returned status 0x" << hex(static_cast<unsigned>(result));
        return ErrorCodes::resIOError;
    }
    return ErrorCodes::resOK;
}

} // namespace DevOp
