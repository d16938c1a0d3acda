#pragma once

#include "framework/Controller.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/timer.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class wxEvent;
class wxFrame;
class wxListCtrl;
class wxMoveEvent;
class wxSizeEvent;
class wxSplitterWindow;
class wxTopLevelWindow;
class wxWindow;
class wxString;
class wxWindowDestroyEvent;

namespace OEM
{
class Group;
}

namespace Application
{

// Keys that must be pressed in order, with the same modifiers held (wx
// modifier flags: alt 1, control 2, shift 4, meta 8).
struct KeySequence
{
    int32_t modifiers = 0;
    std::string name;
    std::vector<int32_t> keys;
    int32_t progress = 0;
};

// The wx half of the framework: the controller timer with the splash screen,
// the fatal-error box, translated wide texts, the window geometry kept in the
// settings and the key-sequence detector.
class GUIController : public Controller
{
public:
    GUIController(const std::string& buildPath, const std::string& oemFileName, bool noLog);
    ~GUIController() override;

    void init() override;
    [[noreturn]] void fatalError(const std::wstring& text, const std::string& idSuffix,
                                 const Translation::VariableSet* variables) override;
    [[noreturn]] void fatalError(const std::string& text, const std::string& idSuffix,
                                 const Translation::VariableSet* variables) override;

    virtual void onSplashCreated(wxFrame*) {}
    virtual void closeSplash();
    virtual bool canShowSplash() { return true; }
    virtual void onTimer();

    // Named styles: subgroups of the OEM group "UI/Styles". A missing style or
    // value is reported once and leaves the window as it is; the getters then
    // answer white or the normal GUI font.
    virtual OEM::Group* getStylesGroup();
    virtual void applyStyle(wxWindow* window, const std::string& style);
    virtual wxColour getStyleBackgroundColour(const std::string& style);
    virtual wxColour getStyleTextColour(const std::string& style);
    virtual wxColour getStyleBorderColour(const std::string& style);
    virtual wxFont getStyleFont(const std::string& style);
    // The first face name of the translation or the OEM data that makes a
    // valid font replaces the font's face.
    void applyForcedFont(wxFont& font);

    void setTimerInterval(int milliseconds);
    bool isTimerRunning() const { return FTimer.IsRunning(); }
    wxFrame* splashFrame() const { return FSplashFrame; }
    bool splashShown() const { return FSplashShown; }

    std::wstring translate(const std::string& id, const Translation::VariableSet* variables);

    void restoreWindowPlacement(wxTopLevelWindow* window, const std::string& name);
    void saveWindowPlacement(wxTopLevelWindow* window, const std::string& name);
    void restoreSashPosition(wxSplitterWindow* splitter, const std::string& name);
    void saveSashPosition(wxSplitterWindow* splitter, const std::string& name);
    void restoreColumnWidths(wxListCtrl* list, const std::string& name);
    void saveColumnWidths(wxListCtrl* list, const std::string& name);

    void registerKeySequence(const KeySequence& sequence);
    void unregisterKeySequence(const std::string& name);
    // 1 when the event completed a sequence (it goes no further), else -1.
    int filterKeyEvent(wxEvent& event);

protected:
    // CLOCK_MONOTONIC in microseconds: the clock the splash's display time
    // is counted on.
    virtual uint64_t monotonicMicroseconds() const;

private:
    const OEM::Group* styleGroup(const std::string& style);
    wxColour styleColour(const std::string& style, const char* key);

    void onTimerEvent(wxTimerEvent& event);
    void showSplashIfEnabled();
    void closeSplashWhenDue();

    void trackPlacement(wxTopLevelWindow* window);
    void forgetPlacement(wxTopLevelWindow* window);
    void onWindowGeometry(wxTopLevelWindow* window);
    void onWindowSize(wxSizeEvent& event);
    void onWindowMove(wxMoveEvent& event);
    void onWindowDestroy(wxWindowDestroyEvent& event);

    wxTimer FTimer;
    std::map<std::string, KeySequence> FKeySequences;
    bool FSplashShown = false;
    bool FSplashAutoClose = false;
    // CLOCK_MONOTONIC microseconds: the splash time is elapsed time.
    uint64_t FSplashDeadline = 0;
    wxFrame* FSplashFrame = nullptr;
    // The last rectangle (screen coordinates) of each tracked window while it
    // was neither maximised nor iconised; absent while none is known.
    std::map<wxTopLevelWindow*, wxRect> FNormalRects;
    std::set<wxTopLevelWindow*> FTracked;
};

// The one way windows reach the running GUI controller. Windows also live
// without one (a message box of a test, the last moments of shutdown), so
// these answer the plain id or change nothing there.
GUIController* guiController();
// The translation of a text id; the id itself without a GUI controller.
wxString translatedText(const std::string& id, const Translation::VariableSet* variables = nullptr);
// The controller's named style on the window; nothing without a GUI controller.
void applyNamedStyle(wxWindow* window, const std::string& style);

} // namespace Application
