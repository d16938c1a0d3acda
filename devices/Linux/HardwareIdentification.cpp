#include "devices/Linux/HardwareIdentification.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "devop/ATACommand.h"
#include "devop/ATAStrings.h"
#include "devop/DeviceOperationManager.h"
#include "devop/DeviceOperationManagerLinux.h"
#include "platform/SysfsNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

using ErrorCodes::EResult;

namespace Devices::Linux
{

namespace
{

// Places of the identity texts in IDENTIFY CONTROLLER data.
constexpr size_t nvmeSerialOffset = 4;
constexpr size_t nvmeSerialSize = 20;
constexpr size_t nvmeModelOffset = 24;
constexpr size_t nvmeModelSize = 40;
constexpr size_t nvmeFirmwareOffset = 64;
constexpr size_t nvmeFirmwareSize = 8;

std::string nvmeText(const uint8_t* block, size_t offset, size_t size)
{
    return Utils::driveText(std::string(reinterpret_cast<const char*>(block) + offset, size));
}

void putNVMeText(uint8_t* block, size_t offset, size_t size, const std::string& text)
{
    std::memset(block + offset, ' ', size);
    std::memcpy(block + offset, text.data(), std::min(size, text.size()));
}

std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> components;
    std::istringstream in(path);
    std::string component;
    while (std::getline(in, component, '/'))
        if (!component.empty())
            components.push_back(component);
    return components;
}

bool isNumber(const std::string& text)
{
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// "H:C:T:L" split into its four numbers.
bool scsiAddressOf(const std::string& text, unsigned (&address)[4])
{
    std::istringstream in(text);
    std::string part;
    size_t count = 0;
    while (std::getline(in, part, ':'))
    {
        if (count == 4 || !isNumber(part))
            return false;
        address[count++] = static_cast<unsigned>(std::strtoul(part.c_str(), nullptr, 10));
    }
    return count == 4;
}

} // namespace

bool parseIdentifyWords(const std::string& text, uint8_t* block)
{
    std::istringstream in(text);
    std::string word;
    size_t count = 0;
    uint8_t words[HardwareIdentification::ataIdentifySize];
    while (in >> word)
    {
        if (count == HardwareIdentification::ataIdentifySize / 2 || word.size() != 4 ||
            word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const unsigned long value = std::strtoul(word.c_str(), nullptr, 16);
        // The words are values; the block holds them little-endian as the drive sent them.
        words[count * 2] = static_cast<uint8_t>(value & 0xFF);
        words[count * 2 + 1] = static_cast<uint8_t>(value >> 8);
        ++count;
    }
    if (count != HardwareIdentification::ataIdentifySize / 2)
        return false;
    std::memcpy(block, words, sizeof words);
    return true;
}

std::vector<std::string> libataDeviceNames(const std::string& sysPath)
{
    std::string port;
    unsigned address[4] = {};
    bool haveAddress = false;
    for (const std::string& component : componentsOf(sysPath))
    {
        if (component.size() > 3 && component.compare(0, 3, "ata") == 0 && isNumber(component.substr(3)))
            port = component.substr(3);
        unsigned parsed[4];
        if (scsiAddressOf(component, parsed))
        {
            std::copy(parsed, parsed + 4, address);
            haveAddress = true;
        }
    }
    if (port.empty() || !haveAddress)
        return {};
    // A drive on the port's own link has channel 0 and its device number as
    // target; one behind a port multiplier has the multiplier port as channel.
    const unsigned channel = address[1];
    const unsigned target = address[2];
    if (channel != 0)
        return {"dev" + port + "." + std::to_string(channel) + ".0"};
    std::vector<std::string> names = {"dev" + port + "." + std::to_string(target)};
    if (target == 0)
        names.push_back("dev" + port + ".0.0");
    return names;
}

bool isBlankATAIdentify(const uint8_t* block)
{
    return block[4] == 0 && block[5] == 0 && DevOp::ataString(block, DevOp::identifyModel).empty();
}

HardwareIdentification::HardwareIdentification(const Platform::SysRoot& root, std::string uniquePath,
                                               std::string sysPath)
    : FRoot(root), FUniquePath(std::move(uniquePath)), FSysPath(std::move(sysPath))
{
    const size_t slash = FSysPath.rfind('/');
    FBusToken = Platform::busTokenOf(FSysPath, slash == std::string::npos ? FSysPath : FSysPath.substr(slash + 1));
}

HardwareIdentification::~HardwareIdentification() = default;

void HardwareIdentification::describe(ObjectDescriber& d) const
{
    d.field("FUniquePath", FUniquePath);
    d.field("FSysPath", FSysPath);
}

DevOp::DeviceOperationManager& HardwareIdentification::commandManager()
{
    if (!FManager)
        FManager = std::make_unique<DevOp::DeviceOperationManager>(FRoot, FUniquePath, false);
    return *FManager;
}

void HardwareIdentification::releaseCommandManager()
{
    FManager.reset();
}

void HardwareIdentification::keepATAIdentify(const uint8_t* block)
{
    std::memcpy(FATAIdentify.data(), block, ataIdentifySize);
    FHaveATAIdentify = true;
}

void HardwareIdentification::identify(std::string& vendor, std::string& model, std::string& serial,
                                      std::string& revision, EBusType& busType)
{
    uint8_t ata[ataIdentifySize] = {};
    uint8_t nvme[nvmeIdentifySize] = {};
    // A drive that answered IDENTIFY CONTROLLER before has no ATA route to ask again.
    const bool knownNVMe = FHaveNVMEIdentify && !FHaveATAIdentify;
    if (!knownNVMe && getIdentifyData(ata) == ErrorCodes::resOK)
    {
        model = DevOp::ataString(ata, DevOp::identifyModel);
        serial = DevOp::ataString(ata, DevOp::identifySerial);
        revision = DevOp::ataString(ata, DevOp::identifyFirmware);
        vendor.clear();
    }
    else
    {
        EBusType nvmeBus = btUnknown;
        if (getNVMEIdentifyData(nvme) == ErrorCodes::resOK)
            nvmeBus = btNVME;
        else if (getOFANVMEIdentifyData(nvme) == ErrorCodes::resOK)
            nvmeBus = btOFANVME;
        if (nvmeBus != btUnknown)
        {
            vendor.clear();
            model = nvmeText(nvme, nvmeModelOffset, nvmeModelSize);
            serial = nvmeText(nvme, nvmeSerialOffset, nvmeSerialSize);
            revision = nvmeText(nvme, nvmeFirmwareOffset, nvmeFirmwareSize);
            busType = nvmeBus;
        }
    }
    releaseCommandManager();
}

EResult HardwareIdentification::getIdentifyData(uint8_t* block)
{
    if (!FHaveATAIdentify)
    {
        if (const EResult result = readLibataIdentify(block); result == ErrorCodes::resOK)
            keepATAIdentify(block);
        else if (const EResult sent = identifyThroughCommands(); sent != ErrorCodes::resOK)
            return sent;
    }
    std::memcpy(block, FATAIdentify.data(), ataIdentifySize);
    return ErrorCodes::resOK;
}

EResult HardwareIdentification::readLibataIdentify(uint8_t* block)
{
    if (FBusToken != "ata")
        return ErrorCodes::resNotSupported;
    for (const std::string& name : libataDeviceNames(FSysPath))
    {
        const std::string folder = "/class/ata_device/" + name;
        if (!FRoot.exists(folder))
            continue;
        // ATAPI drives keep IDENTIFY PACKET DEVICE data there.
        std::string kind;
        if (FRoot.readAttribute(folder + "/class", kind) == 0 && kind != "ata")
        {
            LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::readLibataIdentify")
                << FUniquePath << " is no ATA disk: class " << kind;
            return ErrorCodes::resNotSupported;
        }
        std::string text;
        if (const int result = FRoot.readAttribute(folder + "/id", text); result < 0)
        {
            LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::readLibataIdentify")
                << "cannot read " << folder << "/id: " << Utils::errnoText(-result);
            return ErrorCodes::mapErrno(-result);
        }
        if (!parseIdentifyWords(text, block))
        {
            LOG_OBJECT(Log::levError, "Devices::Linux::HardwareIdentification::readLibataIdentify")
                << folder << "/id holds no IDENTIFY data";
            return ErrorCodes::resProtocolError;
        }
        if (isBlankATAIdentify(block))
        {
            LOG_OBJECT(Log::levWarning, "Devices::Linux::HardwareIdentification::readLibataIdentify")
                << "IDENTIFY data of " << FUniquePath << " in " << folder << " is blank";
            return ErrorCodes::resNotReady;
        }
        LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::readLibataIdentify")
            << "IDENTIFY data of " << FUniquePath << " read from " << folder << "/id";
        return ErrorCodes::resOK;
    }
    return ErrorCodes::resNotFound;
}

EResult HardwareIdentification::identifyThroughCommands()
{
    DevOp::DeviceOperationManager& manager = commandManager();
    if (manager.getPersistentResult() != ErrorCodes::resOK)
        return manager.getPersistentResult();
    DevOp::DeviceOperationManagerLinux& device = *manager.getPlatformImpl();
    const DevOp::DeviceTransport& transport = device.getTransport();

    // ATA commands travel inside SCSI to a drive behind a SAT bridge, as ATA
    // pass-through to one on the kernel's ATA layer; nothing carries them to
    // other devices, so nothing is tried there.
    const bool overSCSI = manager.getDeviceType() == DevOp::dtATAOverSCSI;
    if (!transport.reaches(overSCSI ? DevOp::routeSCSI : DevOp::routeATA))
    {
        LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::getIdentifyData")
            << "no ATA route to " << FUniquePath;
        return ErrorCodes::resInvalidRequestType;
    }

    if (transport.reaches(DevOp::routeATA))
    {
        const std::string enable = FUniquePath + " DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART";
        LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::getIdentifyData") << enable;
        if (device.smartEnableOperations() == ErrorCodes::resOK)
            LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::getIdentifyData") << enable << " OK";
        else
            LOG_OBJECT(Log::levError, "Devices::Linux::HardwareIdentification::getIdentifyData")
                << enable << ": " << Utils::errnoText(device.getLastError());

        LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::getIdentifyData")
            << "Attempting SMART IDENTIFY on " << FUniquePath;
        std::vector<uint8_t> identify;
        if (device.smartIdentify(identify) != ErrorCodes::resOK || identify.size() < ataIdentifySize)
        {
            LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::getIdentifyData")
                << "SMART IDENTIFY on " << FUniquePath << " failed: " << Utils::errnoText(device.getLastError());
        }
        else if (isBlankATAIdentify(identify.data()))
        {
            LOG_OBJECT(Log::levWarning, "Devices::Linux::HardwareIdentification::getIdentifyData")
                << "SMART IDENTIFY on " << FUniquePath << " returned a blank block";
        }
        else
        {
            LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::getIdentifyData")
                << "SMART IDENTIFY on " << FUniquePath << " succeeded, DeviceType is "
                << DevOp::deviceTypeName(manager.getDeviceType());
            keepATAIdentify(identify.data());
            return ErrorCodes::resOK;
        }
    }

    DevOp::ATACommandIdentifyDevice command;
    const EResult result = manager.performOperation(command);
    if (result != ErrorCodes::resOK)
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::HardwareIdentification::getIdentifyData")
            << "Could not send IDENTIFY to " << FUniquePath << ": " << result;
        return result;
    }
    if (command.hasError())
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::HardwareIdentification::getIdentifyData")
            << "ATA error retrieving IDENTIFY data from " << FUniquePath << ": error "
            << static_cast<unsigned>(command.getError()) << " status " << static_cast<unsigned>(command.getStatus());
        return ErrorCodes::resInvalidRequestType;
    }
    if (isBlankATAIdentify(command.getBuffer()))
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::HardwareIdentification::getIdentifyData")
            << "IDENTIFY from " << FUniquePath << " returned a blank block";
        return ErrorCodes::resNotReady;
    }
    keepATAIdentify(command.getBuffer());
    return ErrorCodes::resOK;
}

EResult HardwareIdentification::getNVMEIdentifyData(uint8_t* block)
{
    if (FHaveNVMEIdentify)
    {
        std::memcpy(block, FNVMEIdentify.data(), nvmeIdentifySize);
        return ErrorCodes::resOK;
    }
    DevOp::DeviceOperationManager& manager = commandManager();
    EResult result = manager.getPersistentResult();
    DevOp::DeviceOperationManagerLinux* device = manager.getPlatformImpl();
    if (result == ErrorCodes::resOK && !device->getTransport().reaches(DevOp::routeNVMe))
    {
        result = ErrorCodes::resInvalidRequestType;
    }
    else if (result == ErrorCodes::resOK)
    {
        DevOp::AlignedBuffer data;
        result = device->nvmeIdentifyController(data);
        if (result != ErrorCodes::resOK)
        {
            LOG_OBJECT(Log::levError, "Devices::Linux::HardwareIdentification::getNVMEIdentifyData")
                << FUniquePath << " IDENTIFY: " << Utils::errnoText(device->getLastError());
        }
        else if (nvmeText(data.data(), nvmeModelOffset, nvmeModelSize).empty())
        {
            LOG_OBJECT(Log::levWarning, "Devices::Linux::HardwareIdentification::getNVMEIdentifyData")
                << FUniquePath << " IDENTIFY returned no model";
            result = ErrorCodes::resNotReady;
        }
        else
        {
            std::memcpy(FNVMEIdentify.data(), data.data(), nvmeIdentifySize);
            FHaveNVMEIdentify = true;
        }
    }
    // Without the privileges the admin command needs, the kernel's copy of
    // the controller's strings still names the drive.
    if (!FHaveNVMEIdentify && FBusToken == "nvme" &&
        readNVMeControllerStrings(FNVMEIdentify.data()) == ErrorCodes::resOK)
        FHaveNVMEIdentify = true;
    if (!FHaveNVMEIdentify)
        return result;
    std::memcpy(block, FNVMEIdentify.data(), nvmeIdentifySize);
    return ErrorCodes::resOK;
}

EResult HardwareIdentification::readNVMeControllerStrings(uint8_t* block)
{
    const std::string controller = FSysPath + "/device/";
    std::string model, serial, firmware;
    if (const int result = FRoot.readAttribute(controller + "model", model); result < 0)
    {
        LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::readNVMeControllerStrings")
            << "no controller model for " << FUniquePath << ": " << Utils::errnoText(-result);
        return ErrorCodes::mapErrno(-result);
    }
    model = Utils::driveText(model);
    if (model.empty())
        return ErrorCodes::resNotReady;
    FRoot.readAttribute(controller + "serial", serial);
    FRoot.readAttribute(controller + "firmware_rev", firmware);
    std::memset(block, 0, nvmeIdentifySize);
    putNVMeText(block, nvmeSerialOffset, nvmeSerialSize, Utils::driveText(serial));
    putNVMeText(block, nvmeModelOffset, nvmeModelSize, model);
    putNVMeText(block, nvmeFirmwareOffset, nvmeFirmwareSize, Utils::driveText(firmware));
    LOG_OBJECT(Log::levDebug, "Devices::Linux::HardwareIdentification::readNVMeControllerStrings")
        << "identity of " << FUniquePath << " read from " << controller;
    return ErrorCodes::resOK;
}

EResult HardwareIdentification::getOFANVMEIdentifyData(uint8_t* block)
{
    if (!FHaveNVMEIdentify)
        return ErrorCodes::resNotSupported;
    std::memcpy(block, FNVMEIdentify.data(), nvmeIdentifySize);
    return ErrorCodes::resOK;
}

} // namespace Devices::Linux
