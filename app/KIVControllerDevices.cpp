/*
 * Decides which devices are listed, rescans them and answers lookups by index, identifier or node.
 * refreshDevices() scans a fresh manager and merges its devices into two pairs of vectors, listed
 * and unlisted, with includeDevice() as the judge; the lookups read those vectors. A device that
 * changes sides gets a new wrapper and its old one is deleted, so hold an identifier across a
 * refresh and not a pointer.
 */
#include "app/DeviceListMerge.h"
#include "app/DeviceRescan.h"
#include "app/KIVController.h"
#include "app/KIVControllerEventHandler.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "core/Log.h"
#include "core/ToString.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "oem/OEMValue.h"

#include <map>
#include <memory>

namespace
{

constexpr const char* showPhysicalKey = "ShowPhysicalDevices";
constexpr const char* showLogicalKey = "ShowLogicalDevices";
constexpr const char* includeGroup = "Settings/Devices/";

// "pdtFixedDisk" gives "FixedDisk".
template <class Enumeration>
std::string typeWord(Enumeration type)
{
    const std::string name = Utils::toString(type);
    return name.size() > 3 ? name.substr(3) : std::string();
}

template <class Wrapper>
Wrapper* findByIdentifier(const std::vector<Wrapper*>& wrappers, const std::string& identifier)
{
    for (Wrapper* wrapper : wrappers)
        if (wrapper->getIdentifier() == identifier)
            return wrapper;
    return nullptr;
}

template <class Wrapper>
Wrapper* atIndex(const std::vector<Wrapper*>& wrappers, int index)
{
    return index >= 0 && static_cast<size_t>(index) < wrappers.size() ? wrappers[static_cast<size_t>(index)] : nullptr;
}

} // namespace

// Two gates in turn: the show setting of the device's class, then an OEM Bool. A physical device
// with the type word "FixedDisk" is governed by "Settings/Devices/IncludePhysicalFixedDisk". A
// class that is switched off returns before the OEM lookup, so it logs no missing value.
bool KIVController::includeDevice(Devices::Device* device)
{
    std::string name;
    switch (device->getDeviceClass())
    {
    case Devices::dcPhysical:
        if (!getShowPhysicalDevices())
            return false;
        name = "IncludePhysical" + typeWord(static_cast<Devices::PhysicalDevice*>(device)->getDeviceType());
        break;
    case Devices::dcLogical:
        if (!getShowLogicalDevices())
            return false;
        name = "IncludeLogical" + typeWord(static_cast<Devices::LogicalDevice*>(device)->getDeviceType());
        break;
    default:
        return false;
    }
    const std::string path = includeGroup + name;
    const OEMValue* value = oemValue(path);
    if (value == nullptr)
    {
        LOG_GLOBAL(Log::levError, "KIVController::includeDevice") << "Missing OEM Value " << path;
        return false;
    }
    // A value of another type keeps the device off the list, without a log line.
    return value->valueType() == OEMValueType::Bool && value->getBool();
}

void KIVController::refreshDevices()
{
    // The rescan dispatches timer and paint events on this thread, so a handler can call in here
    // again while the first call is still waiting.
    if (FRefreshing)
    {
        LOG_GLOBAL(Log::levDebug, "KIVController::refreshDevices") << "A refresh is running already";
        return;
    }
    FRefreshing = true;
    // The wrappers keep pointing into the old manager until the merge, so a
    // paint during the rescan reads objects that nothing changes.
    std::unique_ptr<Devices::DeviceManager> fresh(FDeviceManagerFactory());
    rescanOffGUIThread(*fresh);
    std::unique_ptr<Devices::DeviceManager> old(FDeviceManager);
    FDeviceManager = fresh.release();
    // Each device is judged once: both merges ask, and a missing OEM value
    // is logged once.
    std::map<const Devices::Device*, bool> listed;
    const auto isListed = [&](Devices::Device* device) {
        auto judged = listed.find(device);
        if (judged == listed.end())
            judged = listed.emplace(device, includeDevice(device)).first;
        return judged->second;
    };
    mergeDeviceList(*FDeviceManager, isListed, FPhysicalDevices, FLogicalDevices);
    // With the filter negated, a reported device goes to one pair or the other, never both;
    // findKnownDevice() searches the two in turn.
    mergeDeviceList(*FDeviceManager, [&](Devices::Device* device) { return !isListed(device); },
                    FUnlistedPhysicalDevices, FUnlistedLogicalDevices);
    // The wrappers that are left have been pointed at the new manager's objects, so the old
    // manager can go now and no sooner.
    old.reset();
    FRefreshing = false;
}

// Whatever the factory returns belongs to the controller, which deletes it at a later refresh or
// in its destructor. The factory must therefore make a new manager for each call.
void KIVController::setDeviceManagerFactory(std::function<Devices::DeviceManager*()> factory)
{
    FDeviceManagerFactory = std::move(factory);
}

int KIVController::getDeviceCount() const
{
    return getPhysicalDeviceCount() + getLogicalDeviceCount();
}

// With 2 physical and 3 logical devices, index 3 becomes logical index 1, and index 5 becomes
// logical index 3, which is out of range and gives null. A negative index takes the first branch
// and gives null too.
KIVDevice* KIVController::getDevice(int index) const
{
    if (index < getPhysicalDeviceCount())
        return getPhysicalDevice(index);
    return getLogicalDevice(index - getPhysicalDeviceCount());
}

KIVPhysicalDevice* KIVController::getPhysicalDevice(int index) const
{
    return atIndex(FPhysicalDevices, index);
}

KIVLogicalDevice* KIVController::getLogicalDevice(int index) const
{
    return atIndex(FLogicalDevices, index);
}

KIVDevice* KIVController::findDevice(const std::string& identifier) const
{
    if (KIVPhysicalDevice* device = findPhysicalDevice(identifier))
        return device;
    return findLogicalDevice(identifier);
}

KIVDevice* KIVController::findKnownDevice(const std::string& identifier) const
{
    if (KIVDevice* device = findDevice(identifier))
        return device;
    if (KIVPhysicalDevice* device = findByIdentifier(FUnlistedPhysicalDevices, identifier))
        return device;
    return findByIdentifier(FUnlistedLogicalDevices, identifier);
}

KIVDevice* KIVController::findDeviceAtNode(const std::string& node) const
{
    // Physical devices are walked first, so one of them wins if a logical device has the same
    // path.
    for (int index = 0; index < getDeviceCount(); ++index)
        if (KIVDevice* device = getDevice(index); device && device->getPath() == node)
            return device;
    return nullptr;
}

KIVPhysicalDevice* KIVController::findPhysicalDevice(const std::string& identifier) const
{
    return findByIdentifier(FPhysicalDevices, identifier);
}

KIVLogicalDevice* KIVController::findLogicalDevice(const std::string& identifier) const
{
    return findByIdentifier(FLogicalDevices, identifier);
}

bool KIVController::getShowPhysicalDevices() const
{
    return getConfigInt(showPhysicalKey, 1) != 0;
}

bool KIVController::getShowLogicalDevices() const
{
    return getConfigInt(showLogicalKey, 1) != 0;
}

void KIVController::setShowPhysicalDevices(bool show)
{
    setShowSetting(showPhysicalKey, getShowPhysicalDevices(), show);
}

void KIVController::setShowLogicalDevices(bool show)
{
    setShowSetting(showLogicalKey, getShowLogicalDevices(), show);
}

void KIVController::setShowSetting(const char* key, bool current, bool show)
{
    Configuration::ConfigNode* settings = configuration();
    if (show == current || settings == nullptr)
        return;
    // Stored before the handlers run, so that a handler that refreshes the list has
    // includeDevice() read the new value.
    settings->getOrCreateValue(key)->setInt(show ? 1 : 0);
    forEachEventHandlerOf<KIVControllerEventHandler>(
        [](KIVControllerEventHandler& handler) { handler.onDeviceListChanged(); });
}
