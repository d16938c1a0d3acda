/*
 * Replaces real disks and volumes by objects whose answers a test chooses. The manager owns the
 * devices in two lists, and code that asks through the Devices interfaces gets what the fields
 * hold at that moment, so a changed field shows on the next call. No block can be read or written
 * through them: the reader and writer factories answer resNotSupported. Strings are handed out as
 * pointers into the fields, so such a pointer lasts only until its string is changed or its device
 * destroyed.
 */
#pragma once

#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppTest
{

// Plain fields that a test sets; every getter answers its field.
struct ScriptedCommon
{
    std::string identifier;
    std::string path;
    uint32_t blockSize = 512;
    // Zero until a test sets it, so a new device has no capacity. A count of 2048 with the default
    // block size makes 1 MiB.
    uint64_t blockCount = 0;
    bool ready = true;
    bool readAccess = true;
    // Off by default, unlike readAccess: a test of a writing path has to turn it on.
    bool writeAccess = false;
    // Write-protected or attached read-only, whatever the access.
    bool readOnly = false;
    // Not derived from the access flags: to play a refused open, a test clears the flag and sets
    // the errno, for instance readAccess = false with EACCES.
    int accessRefusal = 0; // the errno of the refused open
};

// A whole disk, by default a SATA fixed disk that is present with its medium in place but lists no
// volumes.
class ScriptedPhysicalDevice : public Devices::PhysicalDevice
{
public:
    ScriptedCommon common;
    Devices::EPhysicalDeviceType type = Devices::pdtFixedDisk;
    Devices::EBusType bus = Devices::btSATA;
    std::string vendor, model, serial, revision, mediaSerial;
    bool devicePresent = true;
    // Independent of devicePresent and common.ready: an empty drive that is also not ready takes
    // mediaPresent = false and ready = false.
    bool mediaPresent = true;
    // Identifiers only, not checked against the manager's volumes. For a name here to be found by
    // findLogicalDevice, the test must also call addVolume with it.
    std::vector<std::string> volumes;
    // Not owned. addDisk sets it; it stays null in a device made without the manager.
    Devices::DeviceManager* manager = nullptr;

    Devices::DeviceManager* getDeviceManager() const override { return manager; }
    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcPhysical; }
    const char* getIdentifier() const override { return common.identifier.c_str(); }
    const char* getUniquePath() const override { return common.path.c_str(); }
    const char* getPropertyIdentifier() const override { return common.identifier.c_str(); }
    bool hasReadAccess() const override { return common.readAccess; }
    bool hasWriteAccess() const override { return common.writeAccess; }
    int getAccessRefusal() const override { return common.accessRefusal; }
    bool isReadOnly() const override { return common.readOnly; }
    bool isReady() const override { return common.ready; }
    uint32_t getBlockSize() const override { return common.blockSize; }
    uint64_t getBlockCount() const override { return common.blockCount; }
    uint32_t getOptimalBlockCount() const override { return 1; }
    // Does nothing, so values set by the test survive a refresh.
    void refresh() override {}
    // The output pointer is left untouched, so a caller has to go by the result.
    ErrorCodes::EResult createBlockReader(Utils::BlockReader**) override { return ErrorCodes::resNotSupported; }
    ErrorCodes::EResult createBlockWriter(Utils::BlockWriter**) override { return ErrorCodes::resNotSupported; }
    bool isHardwareDevice() const override { return true; }
    bool containsPath(const char*) const override { return false; }

    Devices::EPhysicalDeviceType getDeviceType() const override { return type; }
    const char* getHardwareVendor() const override { return vendor.c_str(); }
    const char* getHardwareModel() const override { return model.c_str(); }
    const char* getHardwareSerial() const override { return serial.c_str(); }
    const char* getHardwareRevision() const override { return revision.c_str(); }
    const char* getMediaSerial() const override { return mediaSerial.c_str(); }
    bool isDevicePresent() const override { return devicePresent; }
    bool isMediaPresent() const override { return mediaPresent; }
    Devices::EBusType getBusType() const override { return bus; }
    uint32_t getLogicalDeviceCount() const override { return static_cast<uint32_t>(volumes.size()); }
    const char* getLogicalDeviceIdentifier(uint32_t index) const override
    {
        // With two volumes, indexes 0 and 1 give their identifiers and 2 gives null.
        return index < volumes.size() ? volumes[index].c_str() : nullptr;
    }
    int32_t getPortNumber() const override { return -1; }
    uint16_t getUSBVID() const override { return 0; }
    uint16_t getUSBPID() const override { return 0; }
};

// A volume, by default formatted, with no mount points and all its block counts at zero.
class ScriptedLogicalDevice : public Devices::LogicalDevice
{
public:
    ScriptedCommon common;
    Devices::ELogicalDeviceType type = Devices::ldtFixedDisk;
    std::vector<std::string> mountPoints;
    std::string label, volumeSerial;
    bool formatted = true;
    // Counted in blocks and not reconciled with each other or with common.blockCount: for a volume
    // of 1000 blocks with 600 used, the test sets 400 free itself.
    uint64_t freeBlocks = 0, usedBlocks = 0, freeReservedBlocks = 0;
    Devices::DeviceManager* manager = nullptr;

    Devices::DeviceManager* getDeviceManager() const override { return manager; }
    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcLogical; }
    const char* getIdentifier() const override { return common.identifier.c_str(); }
    const char* getUniquePath() const override { return common.path.c_str(); }
    const char* getPropertyIdentifier() const override { return common.identifier.c_str(); }
    bool hasReadAccess() const override { return common.readAccess; }
    bool hasWriteAccess() const override { return common.writeAccess; }
    int getAccessRefusal() const override { return common.accessRefusal; }
    bool isReadOnly() const override { return common.readOnly; }
    bool isReady() const override { return common.ready; }
    uint32_t getBlockSize() const override { return common.blockSize; }
    uint64_t getBlockCount() const override { return common.blockCount; }
    uint32_t getOptimalBlockCount() const override { return 1; }
    void refresh() override {}
    ErrorCodes::EResult createBlockReader(Utils::BlockReader**) override { return ErrorCodes::resNotSupported; }
    ErrorCodes::EResult createBlockWriter(Utils::BlockWriter**) override { return ErrorCodes::resNotSupported; }
    bool isHardwareDevice() const override { return false; }
    bool containsPath(const char*) const override { return false; }

    Devices::ELogicalDeviceType getDeviceType() const override { return type; }
    uint32_t getAliasCount() const override { return 0; }
    const char* getAlias(uint32_t) const override { return nullptr; }
    uint32_t getMountPointCount() const override { return static_cast<uint32_t>(mountPoints.size()); }
    const char* getMountPoint(uint32_t index) const override
    {
        // Null past the end, so an unmounted volume, with an empty list, answers null already for
        // index 0.
        return index < mountPoints.size() ? mountPoints[index].c_str() : nullptr;
    }
    // The link between disk and volume goes one way: a disk can list its volumes, but a volume
    // never names its disk.
    uint32_t getPhysicalDeviceCount() const override { return 0; }
    const char* getPhysicalDeviceIdentifier(uint32_t) const override { return nullptr; }
    const char* getVolumeLabel() const override { return label.c_str(); }
    const char* getVolumeSerial() const override { return volumeSerial.c_str(); }
    bool isFormatted() const override { return formatted; }
    uint64_t getFreeBlockCount() const override { return freeBlocks; }
    uint64_t getUsedBlockCount() const override { return usedBlocks; }
    uint64_t getFreeReservedBlockCount() const override { return freeReservedBlocks; }
};

// A device manager whose lists a test fills, directly or in onRescan, which
// rescanDevices runs (on whatever thread rescans).
class ScriptedDeviceManager : public Devices::DeviceManager
{
public:
    // Gets the manager itself, so it can add, change or clear devices. The lists are not emptied
    // beforehand: a hook that only calls addDisk("PD:a") leaves two such disks after two rescans.
    std::function<void(ScriptedDeviceManager&)> onRescan;
    // Owns the devices. Erasing an entry or clearing the list destroys them, and references from
    // addDisk and pointers from the lookups then dangle.
    std::vector<std::unique_ptr<ScriptedPhysicalDevice>> physical;
    std::vector<std::unique_ptr<ScriptedLogicalDevice>> logical;

    ScriptedPhysicalDevice& addDisk(const std::string& identifier);
    ScriptedLogicalDevice& addVolume(const std::string& identifier);

    // Accepted and ignored, as are the optical drive setting and the filter: the lists show what
    // the test put in them.
    void setIncludeFloppies(bool) override {}
    void setIncludeOpticalDrives(bool) override {}
    void setDeviceFilter(Devices::DeviceFilter*) override {}
    ErrorCodes::EResult rescanDevices() override
    {
        // Calling an empty std::function throws, so without a hook a rescan just keeps the lists
        // as they are.
        if (onRescan)
            onRescan(*this);
        // The hook returns nothing, so a rescan cannot be made to report an error through it.
        return ErrorCodes::resOK;
    }

    uint32_t getPhysicalDeviceCount() const override { return static_cast<uint32_t>(physical.size()); }
    Devices::PhysicalDevice* findPhysicalDevice(const char* identifier) const override;
    Devices::PhysicalDevice* getPhysicalDevice(uint32_t index) const override;
    uint32_t getLogicalDeviceCount() const override { return static_cast<uint32_t>(logical.size()); }
    Devices::LogicalDevice* findLogicalDevice(const char* identifier) const override;
    Devices::LogicalDevice* getLogicalDevice(uint32_t index) const override;
    // There are no virtual devices: the count is zero, lookups give null, and adding or removing
    // one is refused.
    uint32_t getVirtualDeviceCount() const override { return 0; }
    Devices::VirtualDevice* findVirtualDevice(const char*) const override { return nullptr; }
    Devices::VirtualDevice* getVirtualDevice(uint32_t) const override { return nullptr; }

    ErrorCodes::EResult addVirtualDevice(const char*, uint64_t, uint64_t, uint32_t) override
    {
        return ErrorCodes::resNotSupported;
    }
    ErrorCodes::EResult removeVirtualDevice(const char*) override { return ErrorCodes::resNotSupported; }
    // Nothing to free, since the devices here never hand out a reader or writer.
    void releaseBlockReader(Utils::BlockReader*) override {}
    void releaseBlockWriter(Utils::BlockWriter*) override {}
};

} // namespace AppTest
