/*
 * Owns the lists of physical, logical and virtual devices and hands out plain pointers into them.
 * A rescan refreshes the discovery context, probes volumes in parallel, gathers the records of the
 * included classes into two maps, ties volumes to disks and then builds devices from the result.
 * Virtual devices stand apart: callers add and remove them, and a rescan leaves them alone. A
 * pointer to a physical or logical device is good until the next rescan ends, one to a virtual
 * device until its removal.
 */
#include "devices/Linux/DeviceManagerImpl.h"

#include "core/BlockIO.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "devices/DeviceFilter.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/DeviceEnumerator.h"
#include "devices/Linux/LogicalDeviceImpl.h"
#include "devices/Linux/NodeClassifier.h"
#include "devices/Linux/PhysicalDeviceImpl.h"
#include "devices/Linux/VirtualDeviceImpl.h"
#include "devices/Linux/VolumeTies.h"
#include "devices/VirtualDevice.h"
#include "platform/PlatformInfo.h"

#include <cstring>

namespace Devices
{

// Ownership of the new manager passes to the caller. It is made with the default constructor, so
// it reads the running machine.
DeviceManager* DeviceManager::create()
{
    return new Linux::DeviceManagerImpl();
}

} // namespace Devices

namespace Devices::Linux
{

namespace
{

// The first device whose identifier equals the text byte for byte.
template <class T>
T* findByIdentifier(const std::vector<std::unique_ptr<T>>& devices, const char* identifier)
{
    if (!identifier)
        return nullptr;
    const size_t length = std::strlen(identifier);
    for (const auto& device : devices)
    {
        // The identifier of a device must be a terminated string and not null, because strlen
        // reads it unchecked.
        const char* own = device->getIdentifier();
        if (std::strlen(own) == length && std::memcmp(own, identifier, length) == 0)
            return device.get();
    }
    return nullptr;
}

// An index at or past the end gives null, so a caller may also walk a list until it meets null.
template <class T>
T* atIndex(const std::vector<std::unique_ptr<T>>& devices, uint32_t index)
{
    return index < devices.size() ? devices[index].get() : nullptr;
}

} // namespace

DeviceManagerImpl::DeviceManagerImpl()
{
    LOG_OBJECT(Log::levInfo, "Devices::Linux::DeviceManagerImpl::DeviceManagerImpl")
        << "Version: " << Platform::kernelDescription();
}

DeviceManagerImpl::DeviceManagerImpl(const Platform::SysRoot& root) : FContext(root)
{
    LOG_OBJECT(Log::levInfo, "Devices::Linux::DeviceManagerImpl::DeviceManagerImpl")
        << "Version: " << Platform::kernelDescription();
}

// Clears the lists while the manager and FContext are still whole, since devices hold references
// to them. Physical devices go first, the reverse of the order in which a rescan builds them.
DeviceManagerImpl::~DeviceManagerImpl()
{
    FPhysicalDevices.clear();
    FLogicalDevices.clear();
    FVirtualDevices.clear();
}

// Returns resOK whatever the rescan found; a mount table that cannot be read shows up in the log
// and as missing mount points, not as an error here.
ErrorCodes::EResult DeviceManagerImpl::rescanDevices()
{
    FContext.beginRescan();
    // Must come before probeVolumes, which has no effect unless probes are kept. It also throws
    // away any answers held from before.
    FContext.keepProbes(true);
    probeVolumes();
    // The devices of the last rescan leave the lists now but are destroyed
    // only once the new ones exist, so that no new device takes the place of
    // an old one: a pointer kept from before never turns into another device.
    std::vector<std::unique_ptr<PhysicalDevice>> retiredPhysical;
    std::vector<std::unique_ptr<LogicalDevice>> retiredLogical;
    // From here until the new devices are pushed, lookups of physical and logical devices find
    // nothing.
    retiredPhysical.swap(FPhysicalDevices);
    retiredLogical.swap(FLogicalDevices);

    // Keyed by identifier. The device lists are filled by walking these maps, so they take over
    // the order of the maps.
    DeviceInfoMap volumes;
    DeviceInfoMap disks;
    // Classes are visited in the order of their enum values. emplace ignores a key that is already
    // there, so a node listed under two volume classes keeps the record of the lower value.
    for (int32_t index = 0; index < interfaceClassCount; ++index)
    {
        const auto interfaceClass = static_cast<EInterfaceClass>(index);
        if (!includesClass(interfaceClass))
            continue;
        const DeviceEnumerator enumerator(interfaceClass, FContext);
        for (uint32_t node = 0; node < enumerator.getCount(); ++node)
        {
            // The record belongs to the enumerator, which is gone at the end of this class; the
            // maps therefore store copies.
            const DeviceInfo& info = *enumerator.getDevice(node);
            if (isVolumeClass(interfaceClass))
            {
                const std::string key = "LD:" + info.FInstanceID;
                if (FFilter && !FFilter->includeLogical(key.c_str()))
                    continue;
                volumes.emplace(key, info); // the first class to find a node keeps it
            }
            else
            {
                // The two filter calls see different forms of an identifier. For an instance ID X,
                // includeLogical is given "LD:X" but includePhysical the bare "X", although the
                // map key of the disk is "PD:X".
                if (FFilter && !FFilter->includePhysical(info.FInstanceID.c_str()))
                    continue;
                disks.emplace("PD:" + info.FInstanceID, info);
            }
        }
    }
    for (const auto& [key, info] : volumes)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::DeviceManagerImpl::rescanDevices") << info;
    for (const auto& [key, info] : disks)
        LOG_OBJECT(Log::levDebug, "Devices::Linux::DeviceManagerImpl::rescanDevices") << info;

    // Needs both maps complete, so it follows the enumeration of the last class. Disks named in
    // FDroppedDisks get no physical device, while the volumes are built regardless.
    const VolumeTies ties = tieVolumesToDisks(disks, volumes);
    for (const auto& [key, info] : volumes)
        FLogicalDevices.push_back(std::make_unique<LogicalDeviceImpl>(this, FContext, info, ties.disksOf(key)));
    for (const auto& [key, info] : disks)
        if (ties.FDroppedDisks.count(key) == 0)
            FPhysicalDevices.push_back(
                std::make_unique<PhysicalDeviceImpl>(this, FContext, info, ties.volumesOf(key)));

    // Forgets the kept answers now that the devices are built. Later refreshes of a device would
    // otherwise be given the state of this rescan instead of asking the machine again.
    FContext.keepProbes(false);
    logDeviceMap();
    // The old devices end here, so pointers fetched before the rescan must not be used after it
    // returns.
    retiredPhysical.clear();
    retiredLogical.clear();
    return ErrorCodes::resOK;
}

// A switch and the filter must both agree. With setIncludeFloppies(true) and a filter whose
// includeFloppies returns false, no floppy is listed. Classes other than floppy and optical ones
// pass without asking the filter.
bool DeviceManagerImpl::includesClass(EInterfaceClass interfaceClass) const
{
    if (interfaceClass == icFloppy)
        return FIncludeFloppies && (!FFilter || FFilter->includeFloppies());
    if (interfaceClass == icCDROM || interfaceClass == icWriteOnceDisk)
        return FIncludeOpticalDrives && (!FFilter || FFilter->includeOpticalDrives());
    return true;
}

void DeviceManagerImpl::probeVolumes()
{
    // Only what the rescan would probe one after the other: no drive of a
    // class that is left out, no volume the filter leaves out.
    std::vector<std::string> paths;
    for (const BlockNode* node : FContext.classifier().nodesToProbe())
    {
        // Judged by the name of the disk, so that a partition on a left-out drive is left out
        // along with it.
        const BlockNode* disk = FContext.topology().diskOf(*node);
        const std::string& name = disk ? disk->FName : node->FName;
        // Asking about icCDROM is enough for optical drives, as includesClass gives the same
        // answer for icWriteOnceDisk.
        if ((isFloppyName(name) && !includesClass(icFloppy)) || (isOpticalName(name) && !includesClass(icCDROM)))
            continue;
        // The filter is asked about partitions alone; a whole-disk node stays on the list even if
        // the filter would refuse its volume. The key has the same "LD:" form as in rescanDevices.
        if (node->FIsPartition && FFilter && !FFilter->includeLogical(("LD:" + node->instanceId()).c_str()))
            continue;
        paths.push_back(FContext.sysRoot().devPath(node->FDevName));
    }
    // Answers are kept under these exact path strings, so a later probeVolume must spell the path
    // the same way to find them.
    FContext.probeVolumesAtOnce(paths);
}

// Resolves the volumes of a disk through findLogicalDevice, so it has to run after both lists are
// filled. A volume that is not found is logged by its identifier without mount points.
void DeviceManagerImpl::logDeviceMap() const
{
    const char* function = "Devices::Linux::DeviceManagerImpl::rescanDevices";
    LOG_OBJECT(Log::levDebug, function) << "==BEGIN PHYSICAL DEVICE MAP==";
    for (const auto& disk : FPhysicalDevices)
    {
        LOG_OBJECT(Log::levDebug, function) << "  " << disk->getIdentifier();
        for (uint32_t index = 0; index < disk->getLogicalDeviceCount(); ++index)
        {
            const char* identifier = disk->getLogicalDeviceIdentifier(index);
            LOG_OBJECT(Log::levDebug, function) << "    " << identifier;
            if (const LogicalDevice* volume = findLogicalDevice(identifier))
                for (uint32_t point = 0; point < volume->getMountPointCount(); ++point)
                    LOG_OBJECT(Log::levDebug, function) << "      " << volume->getMountPoint(point);
        }
    }
    LOG_OBJECT(Log::levDebug, function) << "==END PHYSICAL DEVICE MAP==";
    LOG_OBJECT(Log::levDebug, function) << "==BEGIN LOGICAL DEVICE MAP==";
    for (const auto& volume : FLogicalDevices)
    {
        LOG_OBJECT(Log::levDebug, function) << "  " << volume->getIdentifier();
        for (uint32_t point = 0; point < volume->getMountPointCount(); ++point)
            LOG_OBJECT(Log::levDebug, function) << "    " << volume->getMountPoint(point);
        for (uint32_t index = 0; index < volume->getPhysicalDeviceCount(); ++index)
            LOG_OBJECT(Log::levDebug, function) << "    " << volume->getPhysicalDeviceIdentifier(index);
    }
    LOG_OBJECT(Log::levDebug, function) << "==END LOGICAL DEVICE MAP==";
}

PhysicalDevice* DeviceManagerImpl::findPhysicalDevice(const char* identifier) const
{
    return findByIdentifier(FPhysicalDevices, identifier);
}

PhysicalDevice* DeviceManagerImpl::getPhysicalDevice(uint32_t index) const
{
    return atIndex(FPhysicalDevices, index);
}

LogicalDevice* DeviceManagerImpl::findLogicalDevice(const char* identifier) const
{
    return findByIdentifier(FLogicalDevices, identifier);
}

LogicalDevice* DeviceManagerImpl::getLogicalDevice(uint32_t index) const
{
    return atIndex(FLogicalDevices, index);
}

VirtualDevice* DeviceManagerImpl::findVirtualDevice(const char* identifier) const
{
    return findByIdentifier(FVirtualDevices, identifier);
}

VirtualDevice* DeviceManagerImpl::getVirtualDevice(uint32_t index) const
{
    return atIndex(FVirtualDevices, index);
}

// The name and block size are checked before the device is constructed, so a call refused for
// either does not touch the file.
ErrorCodes::EResult DeviceManagerImpl::addVirtualDevice(const char* fileName, uint64_t beginOffset,
                                                        uint64_t endOffset, uint32_t blockSize)
{
    const char* function = "Devices::Linux::DeviceManagerImpl::addVirtualDevice";
    if (!fileName)
    {
        LOG_OBJECT(Log::levError, function) << "No file name given";
        return ErrorCodes::resInvalidParameter;
    }
    std::string name(fileName);
    Files::normalizeSeparators(name);
    if (findVirtualDevice(name.c_str()))
        return ErrorCodes::resInvalidParameter;
    if (blockSize == 0)
    {
        LOG_OBJECT(Log::levError, function) << "Block size 0 refused for \"" << name << "\"";
        return ErrorCodes::resInvalidParameter;
    }
    // Equal offsets stand for the file's end, known only once it is open.
    auto device = std::make_unique<VirtualDeviceImpl>(this, name, beginOffset, endOffset, blockSize);
    // Compares the offsets the device settled on, not the arguments. A begin of 4096 with an end
    // of 1024 is refused and the device destroyed on return; an end equal to the begin passes as
    // an empty window.
    if (device->getEndOffset() < device->getBeginOffset())
    {
        LOG_OBJECT(Log::levError, function) << "Window of \"" << name << "\" ends at " << device->getEndOffset()
                                            << " before it begins at " << device->getBeginOffset();
        return ErrorCodes::resInvalidParameter;
    }
    FVirtualDevices.push_back(std::move(device));
    return ErrorCodes::resOK;
}

ErrorCodes::EResult DeviceManagerImpl::removeVirtualDevice(const char* fileName)
{
    if (!fileName || FVirtualDevices.empty())
        return ErrorCodes::resNotFound;
    std::string name(fileName);
    Files::normalizeSeparators(name);
    for (auto device = FVirtualDevices.begin(); device != FVirtualDevices.end(); ++device)
        if (name == (*device)->getFileName())
        {
            // Destroys the device and invalidates the iterator, so the loop has to be left at
            // once.
            FVirtualDevices.erase(device);
            return ErrorCodes::resOK;
        }
    return ErrorCodes::resNotFound;
}

// Null is accepted, as delete ignores it. Any other reader is gone afterwards and must be handed
// back just once.
void DeviceManagerImpl::releaseBlockReader(Utils::BlockReader* reader)
{
    delete reader;
}

void DeviceManagerImpl::releaseBlockWriter(Utils::BlockWriter* writer)
{
    delete writer;
}

} // namespace Devices::Linux
