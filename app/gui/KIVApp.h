#pragma once

#include <wx/app.h>

// The program's application object: image formats, the controller with the
// whole start-up, then the main window.
class KIVApp : public wxApp
{
    wxDECLARE_CLASS(KIVApp);

public:
    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;
};

// Debian's wxGTK leaves every locale category "C", GTK sets the user's: text
// follows the user's locale (UTF-8 at least), numbers stay "C" everywhere.
void setProgramLocale();
