/*
 * Reconciles wrapper vectors with a freshly scanned device manager, in two passes per device
 * class. The first walks the manager's devices and repoints or appends wrappers; the second walks
 * the wrappers and deletes those whose device is gone or rejected by the filter. One template
 * serves physical and logical devices through a table of member pointers, and identifiers tie old
 * wrappers to new objects.
 */
#include "app/DeviceListMerge.h"

#include "app/Operation/KIVDevice.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"

#include <string>

namespace
{

// The device manager's lists of one class, seen the same way for both.
template <class Wrapper, class Object>
struct DeviceClassLists
{
    uint32_t (Devices::DeviceManager::*count)() const;
    Object* (Devices::DeviceManager::*at)(uint32_t) const;
    Object* (Devices::DeviceManager::*find)(const char*) const;
};

template <class Wrapper>
Wrapper* findWrapper(const std::vector<Wrapper*>& wrappers, const std::string& identifier)
{
    for (Wrapper* wrapper : wrappers)
        if (wrapper->getIdentifier() == identifier)
            return wrapper;
    return nullptr;
}

// With wrappers A, B, C and a manager reporting A, C, D, all accepted, the first pass repoints A
// and C and appends D; the second drops B and leaves A, C, D.
template <class Wrapper, class Object>
void mergeClass(const Devices::DeviceManager& manager, const DeviceClassLists<Wrapper, Object>& lists,
                const std::function<bool(Devices::Device*)>& include, std::vector<Wrapper*>& wrappers)
{
    // The count is read again after every device: it is the manager's answer.
    for (uint32_t index = 0; index < (manager.*lists.count)(); ++index)
    {
        Object* device = (manager.*lists.at)(index);
        if (device == nullptr || !include(device))
            continue;
        // Two accepted devices with the same identifier share one wrapper, which ends up pointing
        // at the later one.
        if (Wrapper* wrapper = findWrapper(wrappers, device->getIdentifier()))
            wrapper->setDevice(device);
        else
            wrappers.push_back(new Wrapper(device));
    }
    for (size_t index = 0; index < wrappers.size();)
    {
        Object* device = (manager.*lists.find)(wrappers[index]->getIdentifier().c_str());
        if (device != nullptr && include(device))
        {
            ++index;
            continue;
        }
        // The index stays put here, since erase() moves the next wrapper into this slot.
        delete wrappers[index];
        wrappers.erase(wrappers.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

} // namespace

void mergeDeviceList(const Devices::DeviceManager& manager, const std::function<bool(Devices::Device*)>& include,
                     std::vector<KIVPhysicalDevice*>& physical, std::vector<KIVLogicalDevice*>& logical)
{
    const DeviceClassLists<KIVPhysicalDevice, Devices::PhysicalDevice> physicalLists{
        &Devices::DeviceManager::getPhysicalDeviceCount, &Devices::DeviceManager::getPhysicalDevice,
        &Devices::DeviceManager::findPhysicalDevice};
    const DeviceClassLists<KIVLogicalDevice, Devices::LogicalDevice> logicalLists{
        &Devices::DeviceManager::getLogicalDeviceCount, &Devices::DeviceManager::getLogicalDevice,
        &Devices::DeviceManager::findLogicalDevice};
    mergeClass(manager, physicalLists, include, physical);
    mergeClass(manager, logicalLists, include, logical);
}
