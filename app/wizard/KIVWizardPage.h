#pragma once

#include <wx/panel.h>

// Every page the wizard shows: a plain panel in the wizard's page colour. The
// page API is not virtual; the controllers keep typed page pointers.
class KIVWizardPage : public wxPanel
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPage);
    wxDECLARE_EVENT_TABLE();

public:
    KIVWizardPage();
    KIVWizardPage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    ~KIVWizardPage() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    void Init();
    void CreateControls();

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips() { return true; }
};
