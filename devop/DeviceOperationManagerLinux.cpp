#include "devop/DeviceOperationManagerLinux.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "devop/ATACommand.h"
#include "devop/ATAStrings.h"
#include "devop/SCSICommand.h"
#include "devop/SCSICommandATAPassThrough.h"
#include "platform/DeviceIo.h"
#include "platform/ErrnoText.h"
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

DeviceOperationManagerLinux::DeviceOperationManagerLinux() = default;

DeviceOperationManagerLinux::DeviceOperationManagerLinux(const Platform::SysRoot& root) : FSysRoot(root) {}

DeviceOperationManagerLinux::~DeviceOperationManagerLinux()
{
    if (FHandle >= 0 && FOwnsHandle)
        Platform::deviceIo().close(FHandle);
}

void DeviceOperationManagerLinux::describe(ObjectDescriber& d) const
{
    d.field("Path", FPath);
    d.field("FExclusive", FExclusive);
    d.field("FWriteAccess", FWriteAccess);
    d.field("FReadAccess", FReadAccess);
    d.field("FQueryAccess", FQueryAccess);
    d.field("FDeviceType", FDeviceType);
    d.field("FAccessMethod", FAccessMethod);
}

bool DeviceOperationManagerLinux::tryOpen(const std::string& path, bool wantExclusive)
{
    struct Step
    {
        bool exclusiveOnly;
        int flags;
        const char* code;
        bool exclusive, write, read;
    };
    // O_EXCL on a block device is the kernel's exclusive claim; O_NONBLOCK lets
    // a drive without a medium open.
    static const Step steps[] = {
        {true, O_RDWR | O_EXCL | O_NONBLOCK, "RW EXCL", true, true, true},
        {false, O_RDWR | O_NONBLOCK, "RW", false, true, true},
        {false, O_RDONLY | O_NONBLOCK, "R", false, false, true},
    };
    FLastError = 0;
    for (const Step& step : steps)
    {
        if (step.exclusiveOnly && !wantExclusive)
            continue;
        const int fd = Platform::deviceIo().open(path, step.flags);
        if (fd < 0)
        {
            FLastError = -fd;
            LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::tryOpen")
                << "Failed: open " << step.code << " " << path << " " << Platform::errnoText(FLastError);
            continue;
        }
        FHandle = fd;
        FExclusive = step.exclusive;
        FWriteAccess = step.write;
        FReadAccess = step.read;
        FQueryAccess = step.read;
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::tryOpen")
            << "OK: open " << step.code << " " << path;
        return true;
    }
    return false;
}

EResult DeviceOperationManagerLinux::open(const std::string& path, bool wantExclusive)
{
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::open")
        << Log::Key("Path") << path << Log::sep << Log::Key("WantExclusive") << wantExclusive;
    if (FHandle >= 0)
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::open")
            << "Already have a handle when attempting to open " << path;
        return ErrorCodes::resBusy;
    }
    FPath = path;
    if (!tryOpen(path, wantExclusive))
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::open")
            << "Failed to open " << path << ": " << FLastError;
        return ErrorCodes::mapErrno(FLastError);
    }
    if (!determineDeviceType())
    {
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::open")
            << "Failed to determine device type for " << path << ": " << FLastError;
        Platform::deviceIo().close(FHandle);
        FHandle = -1;
        return ErrorCodes::mapErrno(FLastError);
    }
    FOwnsHandle = true;
    FLastError = 0;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::open")
        << "Opened " << path << " DeviceType " << FDeviceType;
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::setHandle(const std::string& path, int handle, bool exclusive, bool write,
                                               bool read, bool query)
{
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::setHandle")
        << Log::Key("Path") << path << Log::sep << Log::Key("IsExclusive") << exclusive << Log::sep
        << Log::Key("Write") << write << Log::sep << Log::Key("Read") << read << Log::sep << Log::Key("Query")
        << query;
    if (FHandle >= 0)
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::setHandle")
            << "Already have a handle when attempting to set handle for " << path;
        return ErrorCodes::resBusy;
    }
    FPath = path;
    FHandle = handle;
    FOwnsHandle = false;
    FExclusive = exclusive;
    FWriteAccess = write;
    FReadAccess = read;
    FQueryAccess = query;
    if (!determineDeviceType())
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::setHandle")
            << "Could not determine device type in setHandle for " << path;
        FHandle = -1; // the caller's descriptor: never closed here
        return ErrorCodes::mapErrno(FLastError);
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::setHandle")
        << "setHandle for " << path << " succeeded, DeviceType " << FDeviceType;
    return ErrorCodes::resOK;
}

EResult DeviceOperationManagerLinux::adoptForRequests(const std::string& path, int handle)
{
    if (FHandle >= 0)
    {
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::adoptForRequests")
            << "Already have a handle when attempting to adopt " << path;
        return ErrorCodes::resBusy;
    }
    FPath = path;
    FHandle = handle;
    FOwnsHandle = false;
    struct stat status{};
    if (const int result = Platform::deviceIo().fstat(FHandle, status); result < 0)
    {
        FLastError = -result;
        FHandle = -1;
        return ErrorCodes::mapErrno(FLastError);
    }
    FTransport.read(FSysRoot, status);
    return ErrorCodes::resOK;
}

bool DeviceOperationManagerLinux::determineDeviceType()
{
    // A volume is known by its place in sysfs and gets no test command.
    struct stat status{};
    const int statResult = Platform::deviceIo().fstat(FHandle, status);
    if (statResult == 0)
    {
        if (const int result = FTransport.read(FSysRoot, status); result < 0)
            LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::determineDeviceType")
                << "no sysfs entry for " << FPath << ": " << Platform::errnoText(-result);
    }
    if (FTransport.isKnown() && FTransport.isVolume())
    {
        FDeviceType = dtVolume;
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::determineDeviceType") << "DeviceType Volume";
        return true;
    }

    FLastError = 0;
    if (statResult < 0)
    {
        FLastError = -statResult;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::determineDeviceType")
            << "IOCTL_STORAGE_GET_MEDIA_TYPES_EX failed: " << Platform::errnoText(FLastError);
    }
    else if (!FTransport.isDiskKind())
    {
        // Optical drives, tapes and changers are not addressed as disks.
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::determineDeviceType")
            << "Unhandled DeviceType " << FTransport.getSCSIType();
        return false;
    }
    return probePhysicalDevice();
}

bool DeviceOperationManagerLinux::applyPresetAccessMethod()
{
    switch (FPresetAccessMethod)
    {
    case amATADirect:
    case amATAIndirect:
        FDeviceType = dtATA;
        FDeviceNumber = 0;
        break;
    case amSCSI:
        FDeviceType = dtSCSI;
        break;
    case amATAOverSCSI:
    case amPreset8:
    case amPreset9:
        FDeviceType = dtATAOverSCSI;
        FDeviceNumber = 0;
        break;
    case amNVME:
        FDeviceType = dtNVME;
        break;
    case amNVMEOverSCSI:
        FDeviceType = dtNVMEOverSCSI;
        break;
    case amAsmediaNVMEOverSCSI:
        FDeviceType = dtAsmediaNVMEOverSCSI;
        break;
    default:
        return false;
    }
    FAccessMethod = static_cast<EAccessMethod>(FPresetAccessMethod);
    return true;
}

bool DeviceOperationManagerLinux::reaches(ERoute route, const std::string& lineStart)
{
    if (FTransport.reaches(route))
        return true;
    FLastError = ENOTTY;
    const std::string& bus = FTransport.getBusToken();
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::reaches")
        << lineStart << " on " << FPath << ": no " << routeName(route) << " to "
        << (bus.empty() ? std::string("this") : "a " + bus) << " device";
    return false;
}

bool DeviceOperationManagerLinux::probePhysicalDevice()
{
    if (applyPresetAccessMethod())
        return true;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::probePhysicalDevice") << "=======================";
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::probePhysicalDevice")
        << "==== Starting probe of " << FPath;

    struct Step
    {
        const char* name;
        ERoute route;
        bool (DeviceOperationManagerLinux::*test)();
        EDeviceType type;
        EAccessMethod method;
    };
    static const Step steps[] = {
        {"ATA direct", routeATA, &DeviceOperationManagerLinux::testATADirect, dtATA, amATADirect},
        {"ATA indirect", routeATA, &DeviceOperationManagerLinux::testATAIndirect, dtATA, amATAIndirect},
        {"AsmediaNVMEOverSCSI", routeSCSI, &DeviceOperationManagerLinux::testAsmediaNVMEOverSCSI,
         dtAsmediaNVMEOverSCSI, amAsmediaNVMEOverSCSI},
        {"ATA over SCSI", routeSCSI, &DeviceOperationManagerLinux::testATAOverSCSI, dtATAOverSCSI, amATAOverSCSI},
        {"NVMEOverSCSI", routeSCSI, &DeviceOperationManagerLinux::testNVMEOverSCSI, dtNVMEOverSCSI,
         amNVMEOverSCSI},
        {"Native NVME", routeNVMe, &DeviceOperationManagerLinux::testNativeNVME, dtNVME, amNVME},
        {"SMART IDENTIFY", routeATA, &DeviceOperationManagerLinux::testSMARTIdentify, dtATA, amNoPassThrough},
        {"SMART status", routeATA, &DeviceOperationManagerLinux::testSMARTStatus, dtATA, amNoPassThrough},
        {"SCSI", routeSCSI, &DeviceOperationManagerLinux::testSCSI, dtSCSI, amSCSI},
    };
    FDeviceType = dtUnknown;
    FAccessMethod = amNoPassThrough;
    for (const Step& step : steps)
    {
        const int earlierError = FLastError;
        if (!reaches(step.route, std::string("Probe Skip: ") + step.name))
        {
            // A real failure of an earlier route stays the probe's result.
            if (earlierError != 0)
                FLastError = earlierError;
            continue;
        }
        if ((this->*step.test)())
        {
            FDeviceType = step.type;
            FAccessMethod = step.method;
            // Only the SMART requests answered: no pass-through route.
            FUsesSMART = step.method == amNoPassThrough;
            break;
        }
    }

    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::probePhysicalDevice")
        << "==== Completed probe of " << FPath << " - Device type " << FDeviceType << " Access method "
        << FAccessMethod;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::probePhysicalDevice") << "=======================";
    return FDeviceType != dtUnknown;
}

namespace
{
// IDENTIFY word 2 (specific configuration): zero in a block a bridge sent
// without a drive behind it.
bool hasIdentifyData(const uint8_t* identify)
{
    return identify[4] != 0 || identify[5] != 0;
}

bool inquiryVendorIs(const SCSICommand& inquiry, const char* vendor)
{
    return inquiry.getBufferSize() >= 16 && std::memcmp(inquiry.getBuffer() + 8, vendor, 8) == 0;
}
} // namespace

bool DeviceOperationManagerLinux::testATADirect()
{
    ATACommandIdentifyDevice command;
    const std::string text = "ATA direct " + command.printedName() + " on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATADirect") << "Probe: " << text;
    const EResult result = executeATACommandDirect(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATADirect")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATADirect")
        << "Probe OK: " << text << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::testATAIndirect()
{
    ATACommandIdentifyDevice command;
    const std::string text = "ATA indirect " + command.printedName() + " on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAIndirect") << "Probe: " << text;
    const EResult result = executeATACommandIndirect(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAIndirect")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAIndirect")
        << "Probe OK: " << text << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::testAsmediaNVMEOverSCSI()
{
    constexpr uint16_t markedLength = 38;
    SCSICommandInquiry command;
    command.setAllocationLength(markedLength);
    const std::string text = "AsmediaNVMEOverSCSI " + command.printedName() + " on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testAsmediaNVMEOverSCSI") << "Probe: " << text;
    const EResult result = performSCSICommand(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testAsmediaNVMEOverSCSI")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    const uint8_t* data = command.getBuffer();
    if (command.getBufferSize() < markedLength || data[36] != 0x60 || data[37] != 0x23)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testAsmediaNVMEOverSCSI")
            << "Probe Fail: " << text << " succeeded but response didn't contain expected marker";
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testAsmediaNVMEOverSCSI")
        << "Probe OK: " << text << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::identifyOverSCSI(EATAMasterSlave position, uint8_t* identify)
{
    const char* where = position == msSlave ? " (slave)" : " (master)";
    ATACommandIdentifyDevice command;
    command.setTimeout(1);
    command.setMasterSlave(position);
    const std::string text = "ATA over SCSI " + command.printedName() + " on " + FPath + where;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAOverSCSI") << "Probe: " << text;
    const EResult result = performATAOverSCSI(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAOverSCSI")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    std::memcpy(identify, command.getBuffer(), identifySize);
    if (!hasIdentifyData(identify))
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAOverSCSI")
            << "Probe NoData: " << text << " succeeded, but no data returned";
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testATAOverSCSI")
        << "Probe OK: " << text << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::testATAOverSCSI()
{
    uint8_t master[identifySize] = {};
    uint8_t slave[identifySize] = {};
    const bool masterAnswered = identifyOverSCSI(msMaster, master);
    const bool slaveAnswered = identifyOverSCSI(msSlave, slave);
    if (masterAnswered && slaveAnswered)
    {
        // Some bridges answer for both positions with the one drive they have.
        if (sameIdentity(master, slave))
        {
            FDeviceNumber = 0;
            return true;
        }
        return findDeviceNumber(master, slave);
    }
    if (masterAnswered || slaveAnswered)
    {
        FDeviceNumber = masterAnswered ? 0 : 1;
        return true;
    }
    return false;
}

bool DeviceOperationManagerLinux::testNVMEOverSCSI()
{
    // Many bridges stumble over longer standard INQUIRY requests.
    constexpr uint16_t standardLength = 96;
    SCSICommandInquiry command;
    command.setAllocationLength(standardLength);
    const std::string text = "NVMEOverSCSI " + command.printedName() + " on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testNVMEOverSCSI") << "Probe: " << text;
    const EResult result = performSCSICommand(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testNVMEOverSCSI")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    if (command.getBufferSize() < standardLength ||
        !(inquiryVendorIs(command, "Prograde") || inquiryVendorIs(command, "NVMe    ")))
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testNVMEOverSCSI")
            << "Probe Fail: " << text << " succeeded but response didn't contain expected marker";
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testNVMEOverSCSI")
        << "Probe OK: " << text << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::testNativeNVME()
{
    AlignedBuffer data;
    return nvmeIdentifyController(data) == ErrorCodes::resOK;
}

bool DeviceOperationManagerLinux::testSMARTIdentify()
{
    const std::string enableText = "DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify") << enableText;
    if (smartEnableOperations() == ErrorCodes::resOK)
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify") << enableText << " : OK";
    else
        LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify")
            << enableText << " : " << Platform::errnoText(FLastError);

    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify")
        << "Probe: SMART IDENTIFY on " << FPath;
    std::vector<uint8_t> identify;
    if (smartIdentify(identify) != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify")
            << "Probe Fail: SMART IDENTIFY on " << FPath << " failed: " << Platform::errnoText(FLastError);
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify")
        << "Probe OK: SMART IDENTIFY on " << FPath << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::testSMARTStatus()
{
    auto attempt = [&](const char* name, auto request) {
        const std::string text = std::string("DIOCTL SMART_SEND_DRIVE_COMMAND ") + name + " on " + FPath;
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTStatus") << text;
        if (request() == ErrorCodes::resOK)
        {
            LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTStatus") << text << " : OK";
            return true;
        }
        const Log::Level level = ErrorCodes::isNotSupportedError(FLastError) ? Log::levDebug : Log::levError;
        LOG_OBJECT(level, "DevOp::DeviceOperationManagerLinux::testSMARTStatus")
            << text << " : " << Platform::errnoText(FLastError);
        return false;
    };
    return attempt("ENABLE_SMART", [this] { return smartEnableOperations(); }) ||
           attempt("RETURN_SMART_STATUS", [this] { return smartReturnStatus(); });
}

bool DeviceOperationManagerLinux::testSCSI()
{
    constexpr uint16_t standardLength = 96;
    SCSICommandInquiry command;
    command.setAllocationLength(standardLength);
    const std::string text = "SCSI " + command.printedName() + " on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSCSI") << "Probe: " << text;
    const EResult result = performSCSICommand(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSCSI")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSCSI") << "Probe OK: " << text << " succeeded";
    return true;
}

bool DeviceOperationManagerLinux::testPseudoATAOverSCSI()
{
    ATACommandIdentifyDevice command;
    const std::string text = "Pseudo ATA over SCSI " + command.printedName() + " on " + FPath;
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testPseudoATAOverSCSI") << "Probe: " << text;
    const EResult result = performATAOverSCSI_CC(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testPseudoATAOverSCSI")
            << "Probe Fail: " << text << " failed: " << result;
        return false;
    }
    if (!hasIdentifyData(command.getBuffer()))
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testPseudoATAOverSCSI")
            << "Probe NoData: " << text << " succeeded, but no data returned";
        return false;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testPseudoATAOverSCSI")
        << "Probe OK: " << text << " succeeded";
    return true;
}

void DeviceOperationManagerLinux::readDescriptor(std::string& vendor, std::string& model, std::string& revision,
                                                 std::string& serial)
{
    vendor.clear();
    model.clear();
    revision.clear();
    serial.clear();
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::readDescriptor")
        << "Attempting IOCTL_STORAGE_QUERY_PROPERTY on " << FPath;
    const std::string device = FTransport.getSysPath() + "/device/";
    const int result = FTransport.isKnown() ? FSysRoot.readAttribute(device + "model", model) : -ENOENT;
    if (result < 0)
    {
        FLastError = -result;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::readDescriptor")
            << "IOCTL_STORAGE_QUERY_PROPERTY on " << FPath << " failed: " << Platform::errnoText(FLastError);
        return;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::readDescriptor")
        << "Completed IOCTL_STORAGE_QUERY_PROPERTY on " << FPath;
    FSysRoot.readAttribute(device + "vendor", vendor);
    FSysRoot.readAttribute(device + "rev", revision);
    std::string page;
    if (FSysRoot.readAttribute(device + "vpd_pg80", page) == 0)
        serial = Platform::unitSerialOfVPDPage(page);
    vendor = Utils::trimWhitespace(vendor);
    model = Utils::trimWhitespace(model);
    revision = Utils::trimWhitespace(revision);
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::readDescriptor")
        << "IOCTL_STORAGE_QUERY_PROPERTY on " << FPath << " success: Model '" << model << "' Vendor '" << vendor
        << "' Serial '" << serial << "' Revision '" << revision << "'";
}

bool DeviceOperationManagerLinux::findDeviceNumber(const uint8_t* masterIdentify, const uint8_t* slaveIdentify)
{
    std::string vendor, model, revision, serial;
    readDescriptor(vendor, model, revision, serial);

    struct Identity
    {
        std::string model, serial, revision;
    };
    auto identityOf = [](const uint8_t* identify) {
        return Identity{ataStringBlanked(identify, identifyModel), ataStringBlanked(identify, identifySerial),
                        ataStringBlanked(identify, identifyFirmware)};
    };
    const Identity master = identityOf(masterIdentify);
    const Identity slave = identityOf(slaveIdentify);

    auto choose = [&](int32_t number, const char* basis, const std::string& value, const std::string& masterValue,
                      const std::string& slaveValue) {
        FDeviceNumber = number;
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::findDeviceNumber")
            << "Using DeviceNumber " << number << " for " << FPath << " - based on " << basis << " '" << value
            << "' - '" << masterValue << "' - '" << slaveValue << "'";
        return true;
    };

    if (master.model != slave.model && (!model.empty() || !vendor.empty()))
    {
        for (const std::string& candidate : {model, vendor + " " + model, vendor + model})
        {
            if (candidate == master.model)
                return choose(0, "Models", candidate, master.model, slave.model);
            if (candidate == slave.model)
                return choose(1, "Models", candidate, master.model, slave.model);
        }
    }
    // A text that names exactly one of the two devices decides.
    auto decideBy = [&](const char* basis, const std::string& value, const std::string& masterValue,
                        const std::string& slaveValue) {
        if (masterValue == slaveValue || value.empty())
            return false;
        if (value == masterValue)
            return choose(0, basis, value, masterValue, slaveValue);
        if (value == slaveValue)
            return choose(1, basis, value, masterValue, slaveValue);
        return false;
    };
    if (decideBy("Revision", revision, master.revision, slave.revision) ||
        decideBy("Serial", serial, master.serial, slave.serial))
        return true;

    LOG_OBJECT(Log::levError, "DevOp::DeviceOperationManagerLinux::findDeviceNumber")
        << "Could not determine device number for " << FPath;
    return false;
}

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
            << "ioctl SCSI_PTD failed for " << command.printedName() << ": " << Platform::errnoText(error);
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
            << "ioctl ATA_PTD failed for " << command.printedName() << ": " << Platform::errnoText(error);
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
        // command, LBA low, features, count, then count sectors of data; the
        // kernel fills in the SMART signature and nothing else of LBA mid,
        // high and the device register.
        const uint8_t count = in[ATACommand::regCount];
        const bool isSMART = code == ataSMART;
        const uint8_t expectedMid = isSMART ? ATACommandSMART::signatureMid : 0;
        const uint8_t expectedHigh = isSMART ? ATACommandSMART::signatureHigh : 0;
        if (count == 0)
            return refuse("data in without a sector count");
        if (in[ATACommand::regLBAMid] != expectedMid || in[ATACommand::regLBAHigh] != expectedHigh ||
            (in[ATACommand::regDevice] & 0x0F) != 0)
            return refuse("LBA beyond the low byte");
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
        args[1] = in[ATACommand::regLBALow];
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
            << "ioctl ATA_PT failed for " << command.printedName() << ": " << Platform::errnoText(error);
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
            << "ioctl NVME_ADMIN_CMD failed for identify controller on " << FPath << ": " << Platform::errnoText(FLastError);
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
