/*
 * Answers questions about a disk or volume by asking the device layer's object at each call; only
 * the identifier is kept as a copy. The base class serves both kinds and checks the device class
 * before it uses anything specific to one, while the two derived classes hold a typed pointer
 * beside the base one for their additional variables. After a rescan setDevice must hand in the
 * fresh object before anything is read, because the wrapper owns neither pointer. Icons come from
 * one source shared by all wrappers.
 */
#include "app/Operation/KIVDevice.h"

#include "core/StringUtils.h"
#include "core/ToString.h"
#include "devices/AccessProblem.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "translation/VariableSet.h"

#include <unistd.h>

namespace
{

// Set and read on the GUI thread only: the grid asks for icons, the controller
// hands its table in.
KIVDevice::IconSource& iconSource()
{
    // Built at the first call, so the order in which static objects of other files are made does
    // not matter. It starts out empty, which getIcon tests for.
    static KIVDevice::IconSource source;
    return source;
}

// Hardware texts come blank-padded from the drive's identify data.
std::string trimmedHardwareText(const char* text)
{
    return Utils::trim(Utils::toString(text), std::string(" \t"));
}

// Narrows to a volume, or gives null for a null device or another class. The device class is the
// only guard of the unchecked static_cast, so callers test the result instead of the class.
const Devices::LogicalDevice* asVolume(const Devices::Device* device)
{
    if (device == nullptr || device->getDeviceClass() != Devices::dcLogical)
        return nullptr;
    return static_cast<const Devices::LogicalDevice*>(device);
}

const Devices::PhysicalDevice* asDisk(const Devices::Device* device)
{
    if (device == nullptr || device->getDeviceClass() != Devices::dcPhysical)
        return nullptr;
    return static_cast<const Devices::PhysicalDevice*>(device);
}

} // namespace

// The device is dereferenced here and must not be null. The identifier is copied once and
// setBaseDevice does not refresh it, which is why a later device has to carry the same one.
KIVDevice::KIVDevice(Devices::Device* device) : FDevice(device), FIdentifier(Utils::toString(device->getIdentifier()))
{
}

KIVDevice::~KIVDevice() = default;

void KIVDevice::exportVariables(Translation::VariableSet& vars) const
{
    vars.set("BlockCount", FDevice->getBlockCount());
    vars.set("BlockSize", static_cast<int32_t>(FDevice->getBlockSize()));
    vars.set("Identifier", Utils::toString(FDevice->getIdentifier()));
    vars.set("DeviceClass", Utils::toString(FDevice->getDeviceClass()));
    vars.set("Ready", FDevice->isReady());
    vars.set("ReadAccess", FDevice->hasReadAccess());
    vars.set("WriteAccess", FDevice->hasWriteAccess());
    // Read when the texts are made, by the process that shows them: only a
    // process without root rights is told to get them.
    vars.set("AccessProblem", Utils::toString(Devices::accessProblem(
                                  FDevice->hasReadAccess(), FDevice->hasWriteAccess(), FDevice->getAccessRefusal(),
                                  ::geteuid() == 0)));
}

uint32_t KIVDevice::getBlockSize() const
{
    return FDevice->getBlockSize();
}

uint64_t KIVDevice::getBlockCount() const
{
    return FDevice->getBlockCount();
}

std::string KIVDevice::getPath() const
{
    return Utils::toString(FDevice->getUniquePath());
}

wxBitmap KIVDevice::getIcon() const
{
    // The test is needed because calling an empty std::function throws.
    return iconSource() ? iconSource()(*this) : wxNullBitmap;
}

void KIVDevice::setIconSource(IconSource source)
{
    iconSource() = std::move(source);
}

uint32_t KIVDevice::getMountPointCount() const
{
    const Devices::LogicalDevice* volume = asVolume(FDevice);
    return volume ? volume->getMountPointCount() : 0;
}

std::string KIVDevice::getMountPoint(uint32_t index) const
{
    const Devices::LogicalDevice* volume = asVolume(FDevice);
    return volume ? Utils::toString(volume->getMountPoint(index)) : std::string();
}

std::string KIVDevice::getShortestMountPoint() const
{
    // The strict comparison keeps the earlier of two equally long paths: of "/mnt/a", "/mnt/b" and
    // "/srv", the first is held past the second and then gives way to "/srv" with its 4 bytes.
    // Without mounts the loop does not run and the text stays empty.
    std::string shortest;
    const uint32_t count = getMountPointCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string mountPoint = getMountPoint(i);
        if (shortest.empty() || mountPoint.size() < shortest.size())
            shortest = std::move(mountPoint);
    }
    return shortest;
}

int32_t KIVDevice::getLogicalDeviceCount() const
{
    const Devices::PhysicalDevice* disk = asDisk(FDevice);
    return disk ? static_cast<int32_t>(disk->getLogicalDeviceCount()) : 0;
}

Devices::Device* KIVDevice::getLogicalDevice(int32_t index) const
{
    const Devices::PhysicalDevice* disk = asDisk(FDevice);
    // The sign is tested before the cast to unsigned below, where -1 would turn into 4294967295.
    if (disk == nullptr || index < 0 || index >= getLogicalDeviceCount())
        return nullptr;
    // The disk lists its volumes by identifier only, so the object itself is looked up through the
    // manager. The pointer belongs to the device layer and should be fetched again after a rescan,
    // not kept.
    const char* identifier = disk->getLogicalDeviceIdentifier(static_cast<uint32_t>(index));
    const Devices::DeviceManager* manager = disk->getDeviceManager();
    if (identifier == nullptr || manager == nullptr)
        return nullptr;
    return manager->findLogicalDevice(identifier);
}

KIVPhysicalDevice::KIVPhysicalDevice(Devices::PhysicalDevice* device) : KIVDevice(device), FPhysicalDevice(device) {}

// Both pointers have to move together: the base getters read the one in KIVDevice, exportVariables
// reads the typed one as well. Changing just one would mix values of the old and the new object.
void KIVPhysicalDevice::setDevice(Devices::PhysicalDevice* device)
{
    setBaseDevice(device);
    FPhysicalDevice = device;
}

void KIVPhysicalDevice::exportVariables(Translation::VariableSet& vars) const
{
    // The variables common to all devices come from the base class, so a new one that suits disks
    // and volumes alike belongs there.
    KIVDevice::exportVariables(vars);
    const Devices::PhysicalDevice& disk = *FPhysicalDevice;
    vars.set("BusType", Utils::toString(disk.getBusType()));
    vars.set("DevicePresent", disk.isDevicePresent());
    vars.set("PhysicalDeviceType", Utils::toString(disk.getDeviceType()));
    vars.set("HardwareModel", trimmedHardwareText(disk.getHardwareModel()));
    vars.set("HardwareRevision", trimmedHardwareText(disk.getHardwareRevision()));
    vars.set("HardwareSerial", trimmedHardwareText(disk.getHardwareSerial()));
    vars.set("HardwareVendor", trimmedHardwareText(disk.getHardwareVendor()));
    vars.set("LogicalDeviceCount", static_cast<int32_t>(disk.getLogicalDeviceCount()));
    vars.set("MediaPresent", disk.isMediaPresent());
    vars.set("MediaSerial", Utils::toString(disk.getMediaSerial()));
}

KIVLogicalDevice::KIVLogicalDevice(Devices::LogicalDevice* device) : KIVDevice(device), FLogicalDevice(device) {}

// Keeps the base pointer and the typed one on the same object, as for disks.
void KIVLogicalDevice::setDevice(Devices::LogicalDevice* device)
{
    setBaseDevice(device);
    FLogicalDevice = device;
}

void KIVLogicalDevice::exportVariables(Translation::VariableSet& vars) const
{
    KIVDevice::exportVariables(vars);
    const Devices::LogicalDevice& volume = *FLogicalDevice;
    vars.set("LogicalDeviceType", Utils::toString(volume.getDeviceType()));
    vars.set("Formatted", volume.isFormatted());
    vars.set("FreeBlockCount", volume.getFreeBlockCount());
    vars.set("FreeReservedBlockCount", volume.getFreeReservedBlockCount());
    const uint32_t mountCount = volume.getMountPointCount();
    vars.set("MountCount", static_cast<int32_t>(mountCount));
    // MountPoint0 is set even for an unmounted volume, so a text that names it finds an empty
    // value. With two mounts, MountCount is 2 and the loop sets MountPoint0 and MountPoint1.
    if (mountCount == 0)
        vars.set("MountPoint0", std::string());
    for (uint32_t i = 0; i < mountCount; ++i)
        vars.set("MountPoint" + Utils::toString(i), Utils::toString(volume.getMountPoint(i)));
    vars.set("UsedBlockCount", volume.getUsedBlockCount());
    vars.set("VolumeLabel", Utils::toString(volume.getVolumeLabel()));
    vars.set("VolumeSerial", Utils::toString(volume.getVolumeSerial()));
}
