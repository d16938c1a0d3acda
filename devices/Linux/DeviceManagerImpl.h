#pragma once

#include "devices/DeviceInterfaceClass.h"
#include "devices/DeviceManager.h"
#include "devices/Linux/DiscoveryContext.h"

#include <memory>
#include <string>
#include <vector>

namespace Devices::Linux
{

// The device manager of this system. A rescan reads sysfs afresh, ties
// volumes to the disks and drives they lie on, and builds the logical devices
// before the physical ones (a disk asks its volumes whether they are
// removable). Both lists are in byte order of their identifiers.
class DeviceManagerImpl : public DeviceManager
{
public:
    // The running machine. Loop devices are listed when the environment
    // variable KIVAPX_INCLUDE_LOOP is "1".
    DeviceManagerImpl();
    // The machine a root shows (a saved tree, a tree a test controls); loop
    // devices only when setIncludeLoopDevices asks for them.
    explicit DeviceManagerImpl(const Platform::SysRoot& root);
    ~DeviceManagerImpl() override;
    DeviceManagerImpl(const DeviceManagerImpl&) = delete;
    DeviceManagerImpl& operator=(const DeviceManagerImpl&) = delete;

    void setIncludeFloppies(bool include) override { FIncludeFloppies = include; }
    void setIncludeOpticalDrives(bool include) override { FIncludeOpticalDrives = include; }
    void setDeviceFilter(DeviceFilter* filter) override { FFilter = filter; }
    // Loop devices (disk images) are listed from the next rescan on.
    void setIncludeLoopDevices(bool include) { FContext.setIncludeLoopDevices(include); }
    ErrorCodes::EResult rescanDevices() override;

    uint32_t getPhysicalDeviceCount() const override { return static_cast<uint32_t>(FPhysicalDevices.size()); }
    PhysicalDevice* findPhysicalDevice(const char* identifier) const override;
    PhysicalDevice* getPhysicalDevice(uint32_t index) const override;
    uint32_t getLogicalDeviceCount() const override { return static_cast<uint32_t>(FLogicalDevices.size()); }
    LogicalDevice* findLogicalDevice(const char* identifier) const override;
    LogicalDevice* getLogicalDevice(uint32_t index) const override;
    uint32_t getVirtualDeviceCount() const override { return static_cast<uint32_t>(FVirtualDevices.size()); }
    VirtualDevice* findVirtualDevice(const char* identifier) const override;
    VirtualDevice* getVirtualDevice(uint32_t index) const override;

    // A window of an image file from beginOffset up to endOffset (equal
    // offsets: up to the file's end), named by the file with its separators
    // normalised. A name already added, a null name, a block size of 0 or a
    // window that ends before it begins is refused with resInvalidParameter
    // and nothing is kept; a file that does not open gives a device that is
    // not ready.
    ErrorCodes::EResult addVirtualDevice(const char* fileName, uint64_t beginOffset, uint64_t endOffset,
                                         uint32_t blockSize) override;
    // Deletes the first device of that file name, compared byte for byte after
    // normalising separators; resNotFound when none has it. Every reader made
    // by the device must have gone back through releaseBlockReader before,
    // since it reads through the device's file.
    ErrorCodes::EResult removeVirtualDevice(const char* fileName) override;
    void releaseBlockReader(Utils::BlockReader* reader) override;
    void releaseBlockWriter(Utils::BlockWriter* writer) override;

private:
    // Whether the switches and the filter let the class be listed.
    bool includesClass(EInterfaceClass interfaceClass) const;
    // The volumes this rescan will probe, side by side before it starts.
    void probeVolumes();
    void logDeviceMap() const;

    DeviceFilter* FFilter = nullptr;
    bool FIncludeOpticalDrives = true;
    bool FIncludeFloppies = false;
    // The sysfs root, the mount point map of the last rescan and the loop
    // switch; the devices keep a reference to it, so it outlives them.
    DiscoveryContext FContext;
    std::vector<std::unique_ptr<PhysicalDevice>> FPhysicalDevices;
    std::vector<std::unique_ptr<LogicalDevice>> FLogicalDevices;
    std::vector<std::unique_ptr<VirtualDevice>> FVirtualDevices;
};

} // namespace Devices::Linux
