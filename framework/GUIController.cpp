/*
 * Drives the wx side of the controller from one repeating timer, which init() starts. Each tick
 * after initialization shows the splash if it is enabled and still due to appear, polls for
 * another copy's signal, closes an expired splash and then calls the event handlers. FSplashFrame
 * holds the splash while it exists, and FSplashShown stays set after the closing so that later
 * ticks do not show it again. A fatal error is logged, shown in a box and ends the process.
 */
#include "framework/GUIController.h"

#include "core/Log.h"
#include "core/LogDispatcherDebugString.h"
#include "core/TextConversion.h"
#include "framework/ControllerEventHandler.h"
#include "framework/OEMLookup.h"
#include "framework/WXBitmap.h"
#include "framework/wx/WXLogHandler.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "translation/TranslationManager.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <ctime>
#include <unistd.h>

namespace Application
{

namespace
{

constexpr int initialTimerMilliseconds = 50;
constexpr wxWindowID splashFrameId = 12345;
constexpr wxWindowID splashBitmapId = 5105;
constexpr const char* splashFunction = "Application::GUIController::onTimer";

} // namespace

GUIController::GUIController(const std::string& buildPath, const std::string& oemFileName, bool noLog)
    : Controller(buildPath, oemFileName, noLog)
{
}

GUIController::~GUIController()
{
    // Stopped and unbound first, so that no tick reaches a partly destroyed controller.
    FTimer.Stop();
    FTimer.Unbind(wxEVT_TIMER, &GUIController::onTimerEvent, this);
    FKeySequences.clear();
    // Each round takes the first element anew, as forgetPlacement() changes the set; the loop ends
    // because that call removes the window from FTracked.
    while (!FTracked.empty())
        forgetPlacement(*FTracked.begin());
}

void GUIController::init()
{
    // A second copy ends its process inside this call, before it gets a log target or a timer.
    Controller::init();
    // The replaced target is deleted: every test program makes several
    // controllers, and the program's own start-up target is of no further use.
    delete wxLog::SetActiveTarget(new WXUtils::WXLogHandler);
    FTimer.Bind(wxEVT_TIMER, &GUIController::onTimerEvent, this);
    FTimer.Start(initialTimerMilliseconds, wxTIMER_CONTINUOUS);
}

// Also starts the timer if it was not running.
void GUIController::setTimerInterval(int milliseconds)
{
    FTimer.Stop();
    FTimer.Start(milliseconds, wxTIMER_CONTINUOUS);
}

uint64_t GUIController::monotonicMicroseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying; 2 s and 5,000,000 ns give 2,005,000.
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void GUIController::onTimerEvent(wxTimerEvent&)
{
    // The timer runs from init() on, so ticks that come before the start-up is complete are
    // dropped.
    if (isInitialized())
        onTimer();
}

void GUIController::onTimer()
{
    if (!FSplashShown)
        showSplashIfEnabled();
    pollSingleInstance();
    // Checked once a tick, so a splash can outlast its deadline by about one timer interval.
    closeSplashWhenDue();
    forEachEventHandlerOf<GUIControllerEventHandler>([](GUIControllerEventHandler& handler) { handler.onTimer(); });
}

void GUIController::showSplashIfEnabled()
{
    // Asked on every tick until the data enables it, so its absence is
    // the ordinary case and not reported.
    const OEMValue* enabled = oemValue("UI/Config/Splash/Enabled");
    if (!enabled || enabled->valueType() != OEMValueType::Bool || !enabled->getBool())
        return;
    // A refusal leaves FSplashShown unset, and the next tick asks again.
    if (!canShowSplash())
        return;

    // Set before the window is built, so that a tick handled during onSplashCreated() or Show()
    // cannot make a second splash.
    FSplashShown = true;
    const OEM::Group& root = *oem()->root();
    FSplashFrame = new wxFrame(nullptr, splashFrameId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxBORDER_NONE | wxSTAY_ON_TOP, "frame");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    FSplashFrame->SetSizer(sizer);
    auto* bitmap = new wxStaticBitmap(FSplashFrame, splashBitmapId, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                      0, "staticBitmap");
    sizer->Add(bitmap, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    if (const OEMValue* image = WXUtils::findOEMValue(root, "UI/Graphics/Splash", splashFunction))
    {
        // An unusable image leaves the bitmap empty, and the splash still appears.
        const wxBitmap splash = WXUtils::bitmapFromOEMValue(*image);
        if (splash.IsOk())
            bitmap->SetBitmap(splash);
    }
    // Fitted after the image is set and centred after that, since each step depends on the size
    // the one before gives.
    FSplashFrame->Fit();
    FSplashFrame->Centre(wxBOTH);
    onSplashCreated(FSplashFrame);
    FSplashFrame->Show();

    const OEMValue* autoClose = WXUtils::findOEMValue(root, "UI/Config/Splash/AutoClose", splashFunction);
    FSplashAutoClose = autoClose && autoClose->valueType() == OEMValueType::Bool && autoClose->getBool();
    // Without automatic closing the splash stays until something calls closeSplash().
    if (!FSplashAutoClose)
        return;
    const OEMValue* displayTime = WXUtils::findOEMValue(root, "UI/Config/Splash/DisplayTime", splashFunction);
    // A missing or mistyped time counts as -1 s, which puts the deadline in the past: the closing
    // check later in the same tick removes the splash. At clock 10,000,000 µs, 3 s gives
    // 13,000,000 and -1 s gives 9,000,000.
    const int64_t seconds =
        displayTime && displayTime->valueType() == OEMValueType::Int32 ? displayTime->getInt32() : -1;
    // In 64 bits: a display time above 2,147,483 s would overflow 32.
    const int64_t deadline = (static_cast<int64_t>(monotonicMicroseconds() / 1000) + seconds * 1000) * 1000;
    // A negative deadline cast to unsigned would be a huge number that never comes due; 0 is due
    // at once.
    FSplashDeadline = deadline > 0 ? static_cast<uint64_t>(deadline) : 0;
}

void GUIController::closeSplashWhenDue()
{
    if (FSplashFrame && FSplashAutoClose && monotonicMicroseconds() >= FSplashDeadline)
        closeSplash();
}

void GUIController::closeSplash()
{
    if (!FSplashFrame)
        return;
    FSplashFrame->Hide();
    // At once, not at the next idle time: the splash is gone when this returns.
    delete FSplashFrame;
    // FSplashAutoClose stays set, so this null is what keeps later ticks from closing a deleted
    // frame.
    FSplashFrame = nullptr;
}

void GUIController::fatalError(const std::wstring& text, const std::string& idSuffix,
                               const Translation::VariableSet* variables)
{
    fatalError(Utils::toUtf8(text), idSuffix, variables);
    _exit(1);
}

void GUIController::fatalError(const std::string& text, const std::string& idSuffix,
                               const Translation::VariableSet* variables)
{
    // Written before the box, which blocks until the user answers. The log gets the caller's text,
    // while the box may show a translation.
    LOG_OBJECT(Log::levError, "Application::GUIController::fatalError") << text;
    Log::writeDebugString(text);

    Translation::TranslationManager* manager = translationManager();
    const std::string textId = "FatalError." + idSuffix;
    // The caller's text is used when there is no manager, no suffix or no string under that id, so
    // an error before the translations are loaded still has a message.
    const std::wstring boxText = manager && !idSuffix.empty() && manager->hasString(textId)
                                     ? manager->translateWide(textId, variables)
                                     : Utils::toWide(text);
    const std::wstring caption = manager && manager->hasString("FatalError.Caption")
                                     ? manager->translateWide("FatalError.Caption", variables)
                                     : std::wstring(L"Fatal Error");
    wxMessageBox(wxString(boxText), wxString(caption), wxOK | wxCENTRE);
    _exit(1);
}

std::wstring GUIController::translate(const std::string& id, const Translation::VariableSet* variables)
{
    // Call this only once the translations are loaded, as the manager is used without a null test.
    return translationManager()->translateWide(id, variables);
}

} // namespace Application
