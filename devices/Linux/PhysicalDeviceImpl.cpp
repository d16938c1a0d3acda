#include "devices/Linux/PhysicalDeviceImpl.h"

#include "core/Paths.h"
#include "core/ErrnoText.h"
#include "core/HandleBlockIO.h"
#include "core/Log.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/Linux/BusType.h"
#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/HardwareStrings.h"
#include "devices/Linux/MediaSerial.h"
#include "devices/Linux/NodeAccess.h"

#include <cerrno>
#include <fcntl.h>

namespace Devices::Linux
{

namespace
{

} // namespace

PhysicalDeviceImpl::PhysicalDeviceImpl(DeviceManager* manager, const DiscoveryContext& context, const DeviceInfo& info,
                                       std::vector<std::string> logicalDeviceIdentifiers)
    : FManager(manager), FContext(context), FPortNumber(info.FParentAddress),
      FLogicalDevices(std::move(logicalDeviceIdentifiers)), FSysPath(info.FSysPath),
      FBusToken(info.FEnumeratorName)
{
    FIdentifier = "PD:" + info.FInstanceID;
    FUSBVendorID = info.FUSBVendorID;
    FUSBProductID = info.FUSBProductID;

    switch (info.FGUID)
    {
    case icDisk:
        if (info.FDiskDIPaths.empty())
            return;
        FInterfacePath = *info.FDiskDIPaths.begin();
        FDeviceType = isRemovable() ? pdtRemovableDisk : pdtFixedDisk;
        break;
    case icCDROM:
        if (info.FCDROMDIPaths.empty())
            return;
        FInterfacePath = *info.FCDROMDIPaths.begin();
        FDeviceType = pdtCDDVD;
        break;
    case icFloppy:
        if (info.FFloppyDIPaths.empty())
            return;
        FInterfacePath = *info.FFloppyDIPaths.begin();
        FDeviceType = pdtFloppy;
        break;
    default: // write-once drives are kept as they are: not present
        return;
    }
    FDevicePresent = true;
    FUniquePath = FInterfacePath;
    // A loop device is a file: no drive behind it answers a command.
    FTakesCommands = FBusToken != "loop";
    if (FTakesCommands)
        FIdentification.emplace(FContext.sysRoot(), FUniquePath, FSysPath);
    FBusType = busTypeOf(FBusToken, Files::fileName(FSysPath),
                         FBusToken == "ata" && hasSataLink(FContext.sysRoot(), FSysPath));

    refresh();

    if (!getHardwareInfo(FVendor, FModel, FSerial, FRevision))
    {
        // Later refreshes then fail at once instead of asking a device that
        // could not be opened.
        FInterfacePath.clear();
        return;
    }
    LOG_OBJECT(Log::levDebug, "Devices::Linux::PhysicalDeviceImpl::PhysicalDeviceImpl")
        << FIdentifier << ": Vendor '" << FVendor << "' Model '" << FModel << "' Serial '" << FSerial
        << "' Revision '" << FRevision << "'";
}

const char* PhysicalDeviceImpl::getLogicalDeviceIdentifier(uint32_t index) const
{
    return index < FLogicalDevices.size() ? FLogicalDevices[index].c_str() : nullptr;
}

bool PhysicalDeviceImpl::isRemovable() const
{
    uint64_t removable = 0;
    if (FContext.sysRoot().readNumber(FSysPath + "/removable", removable) == 0 && removable != 0)
        return true;
    if (!FManager)
        return false;
    for (const std::string& identifier : FLogicalDevices)
    {
        const LogicalDevice* volume = FManager->findLogicalDevice(identifier.c_str());
        if (volume && volume->getDeviceType() == ldtRemovableDisk)
            return true;
    }
    return false;
}

bool PhysicalDeviceImpl::isWriteProtected() const
{
    uint64_t readOnly = 0;
    return FContext.sysRoot().readNumber(FSysPath + "/ro", readOnly) == 0 && readOnly != 0;
}

void PhysicalDeviceImpl::refresh()
{
    if (!getMediaSerial(FMediaSerial))
        FMediaSerial.clear();
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    FMediaPresent = getSizes(blockSize, blockCount);
    FBlockSize = FMediaPresent ? blockSize : 0;
    FBlockCount = FMediaPresent ? blockCount : 0;
    // Optical media are never written; a write-protected medium refuses
    // writing as well.
    FReadOnly = !FMediaPresent || FDeviceType == pdtCDDVD || isWriteProtected();
}

bool PhysicalDeviceImpl::getSizes(uint32_t& blockSize, uint64_t& blockCount)
{
    blockSize = 0;
    blockCount = 0;
    if (FInterfacePath.empty())
        return false;
    const NodeSize size = FContext.probeNode(FInterfacePath, FSysPath, FSysPath).FSize;
    // Without the right to open the node, or from a node that is no block
    // device, the sizes come from sysfs: worth a note, not a warning. A drive
    // without a medium is no failure at all.
    if (size.FOpenError)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::PhysicalDeviceImpl::getSizes")
            << "CreateFile " << FInterfacePath << ": " << Utils::errnoText(size.FOpenError);
    if (size.FQueryError)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::PhysicalDeviceImpl::getSizes")
            << "DGDG " << FInterfacePath << ": " << Utils::errnoText(size.FQueryError);
    if (size.FOutcome == NodeSize::nsInvalidSectorSize)
        LOG_OBJECT(Log::levWarning, "Devices::Linux::PhysicalDeviceImpl::getSizes")
            << "DGDG " << FInterfacePath << ": Invalid BPS";
    else if (size.FOutcome == NodeSize::nsNoSize)
        LOG_OBJECT(Log::levWarning, "Devices::Linux::PhysicalDeviceImpl::getSizes")
            << "DGDG " << FInterfacePath << ": " << Utils::errnoText(size.FSysfsError);
    if (!size.sized())
        return false;
    blockSize = size.FBlockSize;
    blockCount = size.FBlockCount;
    return true;
}

bool PhysicalDeviceImpl::getMediaSerial(std::string& serial)
{
    serial.clear();
    // A device that could not be opened when it was built is not asked again.
    if (FInterfacePath.empty() || !FTakesCommands)
        return false;
    int openError = 0;
    if (readMediaSerialNumber(FContext.sysRoot(), FInterfacePath, serial, &openError) == ErrorCodes::resOK)
        return true;
    // Refused without privileges on every device and every refresh: worth a
    // warning only when something else went wrong.
    const bool refused = openError == EACCES || openError == EPERM;
    if (openError)
        LOG_OBJECT(refused ? Log::levDebug : Log::levWarning, "Devices::Linux::PhysicalDeviceImpl::getMediaSerial")
            << "CreateFile " << FInterfacePath << ": " << Utils::errnoText(openError);
    serial.clear();
    return false;
}

bool PhysicalDeviceImpl::getHardwareInfo(std::string& vendor, std::string& model, std::string& serial,
                                         std::string& revision)
{
    FReadAccess = false;
    FWriteAccess = false;
    const NodeAccess access = FContext.probeNode(FInterfacePath, FSysPath, FSysPath).FAccess;
    FAccessRefusal = access.FRefusal;
    if (!access.opened())
    {
        LOG_OBJECT(Log::levWarning, "Devices::Linux::PhysicalDeviceImpl::getHardwareInfo")
            << "CreateFile " << FInterfacePath << ": " << Utils::errnoText(access.FError);
        return false;
    }
    FReadAccess = access.FRead;
    FWriteAccess = access.FWrite && !isWriteProtected();

    const HardwareStrings strings = readHardwareStrings(FContext.sysRoot(), FSysPath, FBusToken);
    LOG_OBJECT(Log::levDebug, "Devices::Linux::PhysicalDeviceImpl::getHardwareInfo")
        << "STORAGE_DEVICE_DESCRIPTOR: " << (FBusToken.empty() ? std::string("-") : FBusToken) << " "
        << FInterfacePath;
    vendor = strings.FVendor;
    model = strings.FModel;
    serial = strings.FSerial;
    revision = strings.FRevision;

    identifyHardware(vendor, model, serial, revision);
    return true;
}

void PhysicalDeviceImpl::identifyHardware(std::string& vendor, std::string& model, std::string& serial,
                                          std::string& revision)
{
    if (FIdentification)
        FIdentification->identify(vendor, model, serial, revision, FBusType);
}

ErrorCodes::EResult PhysicalDeviceImpl::createBlockReader(Utils::BlockReader** out)
{
    return createNodeBlockReader(FInterfacePath, FBlockSize, FBlockCount, FOptimalBlockCount, out);
}

ErrorCodes::EResult PhysicalDeviceImpl::createBlockWriter(Utils::BlockWriter** out)
{
    return createNodeBlockWriter(FInterfacePath, FReadOnly, FBlockSize, FBlockCount, FOptimalBlockCount, out);
}

bool PhysicalDeviceImpl::containsPath(const char* path) const
{
    if (FLogicalDevices.empty() || !FManager)
        return false;
    for (const std::string& identifier : FLogicalDevices)
    {
        const LogicalDevice* volume = FManager->findLogicalDevice(identifier.c_str());
        if (volume && volume->containsPath(path))
            return true;
    }
    return false;
}

void PhysicalDeviceImpl::describe(ObjectDescriber& d) const
{
    PhysicalDevice::describe(d);
    d.field("FLogicalDevices", FLogicalDevices);
}

} // namespace Devices::Linux
