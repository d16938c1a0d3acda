#pragma once

#include "devices/DeviceInfo.h"
#include "devices/Linux/NodeIdentity.h"
#include "devices/LogicalDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace Devices::Linux
{

class DiscoveryContext;

// One volume found by a rescan: a partition, a whole-disk file system, the
// medium of an optical or floppy drive, or a device-mapper / RAID volume.
// Its type comes from sysfs, its label, serial and formatted state from its
// own superblock, mounted or not; its free space from the file system when
// it is mounted.
class LogicalDeviceImpl : public LogicalDevice
{
public:
    // The context must outlive the device (the manager owns both).
    LogicalDeviceImpl(DeviceManager* manager, const DiscoveryContext& context, const DeviceInfo& info,
                      std::vector<std::string> physicalDeviceIdentifiers);

    DeviceManager* getDeviceManager() const override { return FManager; }
    EDeviceClass getDeviceClass() const override { return FDeviceClass; }
    const char* getIdentifier() const override { return FIdentifier.c_str(); }
    const char* getUniquePath() const override { return FUniquePath.c_str(); }
    const char* getPropertyIdentifier() const override { return FPropertyIdentifier.c_str(); }
    bool hasReadAccess() const override { return FReadAccess; }
    bool hasWriteAccess() const override { return FWriteAccess; }
    int getAccessRefusal() const override { return FAccessRefusal; }
    bool getPlacement(DeviceSection& placement) const override;
    bool isReadOnly() const override { return FReadOnly; }
    bool isReady() const override { return FReady; }
    uint32_t getBlockSize() const override { return FBlockSize; }
    uint64_t getBlockCount() const override { return FBlockCount; }
    uint32_t getOptimalBlockCount() const override { return FOptimalBlockCount; }
    void refresh() override;
    ErrorCodes::EResult createBlockReader(Utils::BlockReader** out) override;
    ErrorCodes::EResult createBlockWriter(Utils::BlockWriter** out) override;
    bool isHardwareDevice() const override { return true; }
    bool containsPath(const char* path) const override;

    ELogicalDeviceType getDeviceType() const override { return FDeviceType; }
    uint32_t getAliasCount() const override { return static_cast<uint32_t>(FAliases.size()); }
    const char* getAlias(uint32_t index) const override;
    uint32_t getMountPointCount() const override { return static_cast<uint32_t>(FMountPoints.size()); }
    const char* getMountPoint(uint32_t index) const override;
    uint32_t getPhysicalDeviceCount() const override { return static_cast<uint32_t>(FPhysicalDevices.size()); }
    const char* getPhysicalDeviceIdentifier(uint32_t index) const override;
    const char* getVolumeLabel() const override { return FVolumeLabel.c_str(); }
    const char* getVolumeSerial() const override { return FVolumeSerial.c_str(); }
    bool isFormatted() const override { return FFormatted; }
    uint64_t getFreeBlockCount() const override { return FFreeBlockCount; }
    uint64_t getUsedBlockCount() const override { return FUsedBlockCount; }
    uint64_t getFreeReservedBlockCount() const override { return FFreeReservedBlockCount; }

    void describe(ObjectDescriber& d) const override;

private:
    bool getDeviceTypeAndPartNumber(ELogicalDeviceType& type, int32_t& partitionNumber);
    ELogicalDeviceType typeFromSysfs() const;
    bool isWriteProtected() const;
    // Sizes, volume and free space, once type and access are known.
    void refreshState();
    void refreshMountPoints();
    bool refreshSizes(uint32_t& blockSize, uint64_t& blockCount, const char* tag);
    void refreshVolumeInformation();
    void refreshFreeSpace(const std::string& root);
    void clearVolumeState();
    // The folder of the whole disk the volume lies on (its own for a disk).
    std::string diskSysPath() const;

    DeviceManager* FManager;
    const DiscoveryContext& FContext;
    EDeviceClass FDeviceClass = dcLogical;
    std::string FIdentifier;
    std::string FUniquePath;
    std::string FPropertyIdentifier;
    bool FReadOnly = true;
    bool FWriteProtected = false; // as sysfs said when access was last probed
    bool FReady = false;
    bool FReadAccess = false;
    bool FWriteAccess = false;
    int FAccessRefusal = 0;
    uint32_t FBlockSize = 0;
    uint32_t FOptimalBlockCount = 0;
    uint64_t FBlockCount = 0;
    std::string FInterfacePath;
    ELogicalDeviceType FDeviceType = ldtUnknown;
    std::vector<std::string> FMountPoints;
    std::vector<std::string> FAliases;
    std::vector<std::string> FPhysicalDevices;
    std::string FVolumeLabel;
    std::string FVolumeSerial;
    bool FFormatted = false;
    uint64_t FFreeBlockCount = 0;
    uint64_t FUsedBlockCount = 0;
    uint64_t FFreeReservedBlockCount = 0;
    int32_t FPartitionNumber = -1;
    bool FRefreshCompleted = false;
    std::string FSysPath;    // the node's sysfs device path
    std::string FVolumeName; // "MAJ:MIN"
    std::optional<NodePlacement> FPlacement; // as sysfs said when the rescan found the volume
};

} // namespace Devices::Linux
