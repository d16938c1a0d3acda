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


// The access probe: which routes reach the drive behind a node, tried in a
// fixed order, and the identity of the drive found.

namespace DevOp
{

bool DeviceOperationManagerLinux::determineDeviceType()
{
    // A volume is known by its place in sysfs and gets no test command.
    struct stat status{};
    const int statResult = Platform::deviceIo().fstat(FHandle, status);
    if (statResult == 0)
    {
        if (const int result = FTransport.read(FSysRoot, status); result < 0)
            LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::determineDeviceType")
                << "no sysfs entry for " << FPath << ": " << Utils::errnoText(-result);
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
            << "IOCTL_STORAGE_GET_MEDIA_TYPES_EX failed: " << Utils::errnoText(FLastError);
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
            << enableText << " : " << Utils::errnoText(FLastError);

    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify")
        << "Probe: SMART IDENTIFY on " << FPath;
    std::vector<uint8_t> identify;
    if (smartIdentify(identify) != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::testSMARTIdentify")
            << "Probe Fail: SMART IDENTIFY on " << FPath << " failed: " << Utils::errnoText(FLastError);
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
            << text << " : " << Utils::errnoText(FLastError);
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
    Platform::SCSIIdentity identity;
    const int result =
        FTransport.isKnown() ? Platform::readSCSIIdentity(FSysRoot, FTransport.getSysPath() + "/device", identity)
                             : -ENOENT;
    if (result < 0)
    {
        FLastError = -result;
        LOG_OBJECT(Log::levWarning, "DevOp::DeviceOperationManagerLinux::readDescriptor")
            << "IOCTL_STORAGE_QUERY_PROPERTY on " << FPath << " failed: " << Utils::errnoText(FLastError);
        return;
    }
    LOG_OBJECT(Log::levDebug, "DevOp::DeviceOperationManagerLinux::readDescriptor")
        << "Completed IOCTL_STORAGE_QUERY_PROPERTY on " << FPath;
    vendor = identity.FVendor;
    model = identity.FModel;
    revision = identity.FRevision;
    serial = identity.FSerial;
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

} // namespace DevOp
