#pragma once

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationManager.h"
#include "framework/GUIController.h"

#include <wx/bitmap.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

class DeviceIcons;
class wxWindow;

namespace Devices
{
class Device;
class DeviceManager;
} // namespace Devices

// The program's controller: which disks and volumes are listed, their
// lasting wrappers, their icons, and the program's message box.
class KIVController : public Application::GUIController
{
public:
    KIVController();
    ~KIVController() override;

    void init() override;
    void onTimer() override;
    void onTranslationChanged() override;

    // Rescans off the GUI thread and merges the result into the wrappers. A
    // call made while one runs returns at once.
    void refreshDevices();
    bool includeDevice(Devices::Device* device);

    // Physical wrappers first, then logical ones; null outside the range.
    int getDeviceCount() const;
    KIVDevice* getDevice(int index) const;
    int getPhysicalDeviceCount() const { return static_cast<int>(FPhysicalDevices.size()); }
    KIVPhysicalDevice* getPhysicalDevice(int index) const;
    int getLogicalDeviceCount() const { return static_cast<int>(FLogicalDevices.size()); }
    KIVLogicalDevice* getLogicalDevice(int index) const;
    // Byte-exact identifiers; listed devices only.
    KIVDevice* findDevice(const std::string& identifier) const;
    KIVPhysicalDevice* findPhysicalDevice(const std::string& identifier) const;
    KIVLogicalDevice* findLogicalDevice(const std::string& identifier) const;
    // Listed or kept out of the list by the show settings or the OEM data:
    // a device left out is still there, and the operations queued on it go
    // on naming it and running on it. Null only for a device that is gone.
    KIVDevice* findKnownDevice(const std::string& identifier) const;
    // The listed device that goes by the node (its device path), or null.
    KIVDevice* findDeviceAtNode(const std::string& node) const;

    wxBitmap getDeviceIcon(const KIVDevice* device);
    std::string getDeviceIconName(const KIVDevice* device);

    bool getShowPhysicalDevices() const;
    bool getShowLogicalDevices() const;
    void setShowPhysicalDevices(bool show);
    void setShowLogicalDevices(bool show);

    // The flag of the pressed button.
    int showMessage(const wxString& message, const wxString& caption, int flags, wxWindow* parent);

    Devices::DeviceManager* getDeviceManager() const { return FDeviceManager; }
    Operations::OperationManager& getOperationManager() { return FOperationManager; }
    // Where each rescan takes its fresh device manager from.
    void setDeviceManagerFactory(std::function<Devices::DeviceManager*()> factory);

protected:
    // For tests that start the controller themselves with logging off.
    KIVController(bool noLog, bool runInit);

private:
    void setShowSetting(const char* key, bool current, bool show);
    void applySavedLanguage();

    // onTimer ticks it; the destructor ends its run before the device
    // manager goes.
    Operations::OperationManager FOperationManager;
    Devices::DeviceManager* FDeviceManager = nullptr;
    DeviceIcons* FDeviceIcons = nullptr;
    std::vector<KIVLogicalDevice*> FLogicalDevices;
    std::vector<KIVPhysicalDevice*> FPhysicalDevices;
    // The wrappers of the devices the last rescan found but did not list.
    std::vector<KIVLogicalDevice*> FUnlistedLogicalDevices;
    std::vector<KIVPhysicalDevice*> FUnlistedPhysicalDevices;
    std::function<Devices::DeviceManager*()> FDeviceManagerFactory;
    bool FRefreshing = false;
};

// The process-wide controller; set by its constructor, cleared by its
// destructor. Windows reach it through app().
extern KIVController* applicationController;

// The running program controller. Every window of the program lives inside
// its lifetime, so its absence is a fault of the caller, not a case to handle.
KIVController& app();
