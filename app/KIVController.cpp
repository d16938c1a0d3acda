/*
 * Sets up and tears down the program's controller: device manager, icons, saved language, timer,
 * and the callbacks through which operations and wrappers ask for devices and icons. The
 * constructor publishes the controller for app() before init() runs. The destructor stops the
 * operations first and deletes the device manager only after the wrappers that point into it. In
 * between, timer events tick the operation manager, and a language change is written to the
 * setting that init() reads.
 */
#include "app/KIVController.h"

#include "app/DeviceIcons.h"
#include "app/MessageWindow.h"
#include "app/Operation/KIVDevice.h"
#include "app/Operation/Operation.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "core/Log.h"
#include "devices/DeviceManager.h"
#include "oem/Group.h"
#include "oem/OEMError.h"
#include "oem/OEMRoot.h"
#include "translation/TranslationManager.h"

#include <wx/intl.h>

#include <cassert>

KIVController* applicationController = nullptr;

KIVController& app()
{
    assert(applicationController != nullptr && "a program window outlived or preceded the controller");
    return *applicationController;
}

namespace
{

constexpr const char* oemFileName = "KIV.OEM";
constexpr const char* iconGroupPath = "UI/Config/DeviceList/Icons";
constexpr const char* languageKey = "Language";
// At 20 ms, onTimer() and with it FOperationManager.tick() run at most 50 times a second.
constexpr int runningTimerMilliseconds = 20;
constexpr int messageWindowId = 12500;

template <class Wrapper>
void deleteWrappers(std::vector<Wrapper*>& wrappers)
{
    for (Wrapper* wrapper : wrappers)
        delete wrapper;
    wrappers.clear();
}

} // namespace

KIVController::KIVController() : KIVController(false, true) {}

// With runInit false the caller can set its own device manager factory first and then call init(),
// which takes the first manager from it.
KIVController::KIVController(bool noLog, bool runInit)
    : GUIController("", oemFileName, noLog), FDeviceManagerFactory(&Devices::DeviceManager::create)
{
    applicationController = this;
    // These callbacks capture this, so they must not outlive the controller; the destructor clears
    // them unless a later controller has replaced them.
    Operations::setDeviceFinder([this](const std::string& identifier) { return findKnownDevice(identifier); });
    Operations::setNodeFinder([this](const std::string& node) { return findDeviceAtNode(node); });
    KIVDevice::setIconSource([this](const KIVDevice& device) { return getDeviceIcon(&device); });
    // Inside a constructor a virtual call stops at this class: an init() overridden further down
    // isn't reached from here.
    if (runInit)
        init();
}

KIVController::~KIVController()
{
    // The worker reads the device wrappers and objects deleted below.
    FOperationManager.shutdown();
    delete FDeviceIcons;
    FDeviceIcons = nullptr;
    deleteWrappers(FPhysicalDevices);
    deleteWrappers(FLogicalDevices);
    deleteWrappers(FUnlistedPhysicalDevices);
    deleteWrappers(FUnlistedLogicalDevices);
    delete FDeviceManager;
    FDeviceManager = nullptr;
    // A controller created later has installed its own pointer and callbacks, and clearing them
    // here would cut it off.
    if (applicationController == this)
    {
        applicationController = nullptr;
        Operations::setDeviceFinder(nullptr);
        Operations::setNodeFinder(nullptr);
        KIVDevice::setIconSource(nullptr);
    }
}

void KIVController::init()
{
    GUIController::init();
    // The wrapper lists stay empty until the first refreshDevices(), which replaces this manager
    // with one it has rescanned.
    FDeviceManager = FDeviceManagerFactory();
    FDeviceIcons = new DeviceIcons;
    try
    {
        FDeviceIcons->initFromOEM(*oem()->root()->group(std::string(iconGroupPath)));
    }
    catch (const OEM::OEMError& error)
    {
        // The OEM lookups have logged the cause; without icons no window can
        // be drawn, so start-up ends here with the error's text.
        fatalError(std::string(error.what()), "", nullptr);
    }
    applySavedLanguage();
    setTimerInterval(runningTimerMilliseconds);
    setInitialized();
}

void KIVController::applySavedLanguage()
{
    const Configuration::ConfigNode* settings = configuration();
    Translation::TranslationManager* translations = translationManager();
    if (settings == nullptr || translations == nullptr)
        return;
    const Configuration::ConfigValue* saved = settings->findValue(languageKey);
    if (saved == nullptr)
        return;
    // A language that is no longer loaded would leave no translation at all,
    // at this start and every later one: the start-up choice stays instead.
    const std::string id = saved->getString();
    // The base is the part before the slash: "de/AT" gives "de". Without a slash find() returns
    // npos, and the whole id is its own base.
    const std::string base = id.substr(0, id.find('/'));
    if (translations->getTranslation(id) == nullptr && translations->getTranslation(base) == nullptr)
    {
        LOG_GLOBAL(Log::levWarning, "KIVController::init") << "Saved language not loaded: " << id;
        return;
    }
    translations->setLanguage(id);
}

void KIVController::onTimer()
{
    GUIController::onTimer();
    FOperationManager.tick();
}

void KIVController::onTranslationChanged()
{
    GUIController::onTranslationChanged();
    Configuration::ConfigNode* settings = configuration();
    if (settings == nullptr)
        return;
    const Translation::TranslationManager* translations = translationManager();
    const std::string id = translations != nullptr ? translations->FCurrentLanguage : std::string();
    settings->getOrCreateValue(languageKey)->setString(id);
}

// Blocks in a nested event loop, so timer events, and with them onTimer(), go on while the box is
// open.
int KIVController::showMessage(const wxString& message, const wxString& caption, int flags, wxWindow* parent)
{
    auto* window = new MessageWindow(parent, messageWindowId, wxGetTranslation("MessageWindow"), wxDefaultPosition,
                                     wxSize(400, 300), wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
    const int result = window->showModal(message, caption, flags);
    // Deleted now, not at idle time: the caller may ask again at once.
    delete window;
    return result;
}

wxBitmap KIVController::getDeviceIcon(const KIVDevice* device)
{
    // Before init() has made the icons, or for a null device, the answer is the null bitmap.
    return FDeviceIcons != nullptr && device != nullptr ? FDeviceIcons->getIcon(device) : wxNullBitmap;
}

std::string KIVController::getDeviceIconName(const KIVDevice* device)
{
    return FDeviceIcons != nullptr && device != nullptr ? FDeviceIcons->getIconName(device) : std::string();
}
