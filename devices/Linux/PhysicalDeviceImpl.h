#pragma once

#include "devices/DeviceInfo.h"
#include "devices/Linux/HardwareIdentification.h"
#include "devices/PhysicalDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace Devices::Linux
{

class DiscoveryContext;

// One disk, optical drive or floppy drive found by a rescan. What it reports
// is learnt once, while it is built: its type from its interface class, sysfs
// and its volumes, its bus, ids and texts from its sysfs ancestry and then
// from the drive itself, its access rights by opening it. Only refresh
// re-reads size, medium and the medium's serial number later.
class PhysicalDeviceImpl : public PhysicalDevice
{
public:
    // The context must outlive the device (the manager owns both). The
    // manager's logical devices must already be built: the device asks them
    // whether they are removable.
    PhysicalDeviceImpl(DeviceManager* manager, const DiscoveryContext& context, const DeviceInfo& info,
                       std::vector<std::string> logicalDeviceIdentifiers);

    DeviceManager* getDeviceManager() const override { return FManager; }
    EDeviceClass getDeviceClass() const override { return FDeviceClass; }
    const char* getIdentifier() const override { return FIdentifier.c_str(); }
    const char* getUniquePath() const override { return FUniquePath.c_str(); }
    const char* getPropertyIdentifier() const override { return FPropertyIdentifier.c_str(); }
    bool hasReadAccess() const override { return FReadAccess; }
    bool hasWriteAccess() const override { return FWriteAccess; }
    int getAccessRefusal() const override { return FAccessRefusal; }
    bool isReadOnly() const override { return FReadOnly; }
    bool isReady() const override { return FMediaPresent; }
    uint32_t getBlockSize() const override { return FBlockSize; }
    uint64_t getBlockCount() const override { return FBlockCount; }
    uint32_t getOptimalBlockCount() const override { return FOptimalBlockCount; }
    void refresh() override;
    ErrorCodes::EResult createBlockReader(Utils::BlockReader** out) override;
    ErrorCodes::EResult createBlockWriter(Utils::BlockWriter** out) override;
    bool isHardwareDevice() const override { return true; }
    bool containsPath(const char* path) const override;

    EPhysicalDeviceType getDeviceType() const override { return FDeviceType; }
    const char* getHardwareVendor() const override { return FVendor.c_str(); }
    const char* getHardwareModel() const override { return FModel.c_str(); }
    const char* getHardwareSerial() const override { return FSerial.c_str(); }
    const char* getHardwareRevision() const override { return FRevision.c_str(); }
    const char* getMediaSerial() const override { return FMediaSerial.c_str(); }
    bool isDevicePresent() const override { return FDevicePresent; }
    bool isMediaPresent() const override { return FMediaPresent; }
    EBusType getBusType() const override { return FBusType; }
    uint32_t getLogicalDeviceCount() const override { return static_cast<uint32_t>(FLogicalDevices.size()); }
    const char* getLogicalDeviceIdentifier(uint32_t index) const override;
    int32_t getPortNumber() const override { return FPortNumber; }
    uint16_t getUSBVID() const override { return FUSBVendorID; }
    uint16_t getUSBPID() const override { return FUSBProductID; }

    void describe(ObjectDescriber& d) const override;

private:
    bool getSizes(uint32_t& blockSize, uint64_t& blockCount);
    // The medium's serial number as the drive reports it; false, with the
    // text empty, when the drive cannot be opened or gives none.
    bool getMediaSerial(std::string& serial);
    bool getHardwareInfo(std::string& vendor, std::string& model, std::string& serial, std::string& revision);
    // Asks the drive itself who it is: the last step of getHardwareInfo,
    // which may replace the four texts and set the bus type.
    void identifyHardware(std::string& vendor, std::string& model, std::string& serial, std::string& revision);
    bool isRemovable() const;
    bool isWriteProtected() const;

    DeviceManager* FManager;
    const DiscoveryContext& FContext;
    EDeviceClass FDeviceClass = dcPhysical;
    std::string FIdentifier;
    std::string FUniquePath;
    std::string FPropertyIdentifier;
    bool FReadOnly = true;
    bool FMediaPresent = false;
    uint32_t FBlockSize = 0;
    uint32_t FOptimalBlockCount = 0;
    uint64_t FBlockCount = 0;
    std::string FInterfacePath;
    bool FReadAccess = false;
    bool FWriteAccess = false;
    int FAccessRefusal = 0;
    int32_t FPortNumber = 0;
    uint16_t FUSBVendorID = 0;
    uint16_t FUSBProductID = 0;
    EPhysicalDeviceType FDeviceType = pdtUnknown;
    std::string FVendor;
    std::string FModel;
    std::string FSerial;
    std::string FRevision;
    std::string FMediaSerial;
    bool FDevicePresent = false;
    EBusType FBusType = btUnknown;
    std::vector<std::string> FLogicalDevices;
    std::string FSysPath;   // the disk's sysfs device path
    std::string FBusToken;  // the transport its ancestry shows
    // How the drive is asked who it is, from the moment it has a unique path;
    // what it once answered is kept.
    std::optional<HardwareIdentification> FIdentification;
    bool FTakesCommands = false; // whether commands reach a drive (not so a loop device's file)
};

} // namespace Devices::Linux
