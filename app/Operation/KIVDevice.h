#pragma once

#include <wx/bitmap.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Devices
{
class Device;
class LogicalDevice;
class PhysicalDevice;
} // namespace Devices

namespace Translation
{
class VariableSet;
}

// The application's lasting handle on a listed disk or volume: the device
// layer replaces its objects on every rescan, the wrapper stays and is pointed
// at the fresh object with the same identifier. None of the getters changes
// state, so the worker thread may read them without a lock.
class KIVDevice
{
public:
    virtual ~KIVDevice();

    // The variables texts, reports and the icon table read, taken from the
    // device at the call.
    virtual void exportVariables(Translation::VariableSet& vars) const;

    Devices::Device* getDevice() const { return FDevice; }
    const std::string& getIdentifier() const { return FIdentifier; }
    uint32_t getBlockSize() const;
    uint64_t getBlockCount() const;
    // The device node opened for raw I/O.
    std::string getPath() const;
    // The icon the source handed in chooses; the null bitmap without one.
    wxBitmap getIcon() const;

    // Where every wrapper's icon comes from: the application controller's
    // icon table while the controller lives (an empty source takes it back).
    using IconSource = std::function<wxBitmap(const KIVDevice&)>;
    static void setIconSource(IconSource source);

    // Volumes only; 0 and the empty text for any other device.
    uint32_t getMountPointCount() const;
    std::string getMountPoint(uint32_t index) const;
    // The mount point with the fewest bytes; the first listed on a tie.
    std::string getShortestMountPoint() const;

    // Disks only; 0 for any other device.
    int32_t getLogicalDeviceCount() const;
    // The volume listed at the index, as the disk's own manager knows it; null
    // out of range, for a device that is not a disk or for an unknown volume.
    Devices::Device* getLogicalDevice(int32_t index) const;

protected:
    explicit KIVDevice(Devices::Device* device);
    void setBaseDevice(Devices::Device* device) { FDevice = device; }

private:
    Devices::Device* FDevice; // owned by the device manager
    std::string FIdentifier;
};

class KIVPhysicalDevice : public KIVDevice
{
public:
    explicit KIVPhysicalDevice(Devices::PhysicalDevice* device);

    // After a rescan, with the device of the same identifier.
    void setDevice(Devices::PhysicalDevice* device);
    Devices::PhysicalDevice* getPhysicalDevice() const { return FPhysicalDevice; }

    void exportVariables(Translation::VariableSet& vars) const override;

private:
    Devices::PhysicalDevice* FPhysicalDevice;
};

class KIVLogicalDevice : public KIVDevice
{
public:
    explicit KIVLogicalDevice(Devices::LogicalDevice* device);

    // After a rescan, with the device of the same identifier.
    void setDevice(Devices::LogicalDevice* device);

    void exportVariables(Translation::VariableSet& vars) const override;

private:
    Devices::LogicalDevice* FLogicalDevice;
};
