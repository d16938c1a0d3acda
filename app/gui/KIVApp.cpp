/*
 * Starts and ends the program around one global controller. OnInit sets up image formats and the
 * locale, creates the controller and then the main window, which uses it while being built. OnExit
 * saves the configuration, reports a failure and deletes the controller. FilterEvent can be called
 * outside that span, so it tests the pointer first.
 */
#include "app/gui/KIVApp.h"

#include "app/KIVController.h"
#include "app/gui/KIVMain.h"
#include "translation/VariableSet.h"

#include <wx/image.h>
#include <wx/intl.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>

wxIMPLEMENT_CLASS(KIVApp, wxApp);

namespace
{

constexpr int mainWindowWidth = 800;
constexpr int mainWindowHeight = 560;
constexpr long mainWindowStyle =
    wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX;

bool ctypeIsUtf8()
{
    // Reads the codeset of the current LC_CTYPE, so it is meaningful after setlocale has run.
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Before the user changes anything: what they change now is kept apart
// from what they saved before.
void tellSettingsNotRead()
{
    if (applicationController == nullptr || applicationController->settingsProblem().empty())
        return;
    Translation::VariableSet variables;
    variables.set("Reason", applicationController->settingsProblem());
    applicationController->showMessage(applicationController->translate("Message.SettingsLocked", &variables),
                                       applicationController->translate("Message.SettingsLockedTitle", &variables),
                                       wxOK, wxTheApp->GetTopWindow());
}

// After the main window is gone: the user who started the program from a
// menu sees no standard error, and would not learn that the session's
// changes were lost.
void tellSettingsNotSaved()
{
    Translation::VariableSet variables;
    variables.set("Reason", applicationController->saveProblem());
    applicationController->showMessage(applicationController->translate("Message.SettingsNotSaved", &variables),
                                       applicationController->translate("Message.SettingsNotSavedTitle", &variables),
                                       wxOK, nullptr);
}

} // namespace

void setProgramLocale()
{
    // If the user's locale cannot be set or is not UTF-8, just the character type is replaced;
    // other categories stay as they are.
    if (std::setlocale(LC_ALL, "") == nullptr || !ctypeIsUtf8())
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // Has to follow the LC_ALL call, which also sets the number format: under a German locale 1.5
    // would be printed as "1,5".
    std::setlocale(LC_NUMERIC, "C");
}

bool KIVApp::OnInit()
{
    wxImage::AddHandler(new wxBMPHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    setProgramLocale();
    applicationController = new KIVController;
    auto* frame = new KIVMain(nullptr, KIVMain::frameWindowId, wxGetTranslation("KIVMain"), wxDefaultPosition,
                              wxSize(mainWindowWidth, mainWindowHeight),
                              mainWindowStyle);
    frame->Show(true);
    // CallAfter delays the message until events are processed, when the window is already shown.
    if (!applicationController->settingsProblem().empty())
        frame->CallAfter([] { tellSettingsNotRead(); });
    return true;
}

int KIVApp::OnExit()
{
    if (applicationController != nullptr)
    {
        // Saved while the translations and the message window still work.
        if (!applicationController->finishConfiguration())
            tellSettingsNotSaved();
        delete applicationController;
        // Cleared so that FilterEvent skips events that still arrive, instead of calling a deleted
        // controller.
        applicationController = nullptr;
    }
    return wxApp::OnExit();
}

int KIVApp::FilterEvent(wxEvent& event)
{
    // Event_Skip lets wxWidgets process the event as usual.
    if (applicationController == nullptr)
        return Event_Skip;
    return applicationController->filterKeyEvent(event);
}
