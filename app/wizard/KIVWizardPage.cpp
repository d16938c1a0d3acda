#include "app/wizard/KIVWizardPage.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

wxIMPLEMENT_DYNAMIC_CLASS(KIVWizardPage, wxPanel);

wxBEGIN_EVENT_TABLE(KIVWizardPage, wxPanel)
wxEND_EVENT_TABLE()

KIVWizardPage::KIVWizardPage()
{
    Init();
}

KIVWizardPage::KIVWizardPage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
{
    Init();
    Create(parent, id, position, size, style);
}

bool KIVWizardPage::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
{
    wxPanel::Create(parent, id, position, size, style, "panel");
    CreateControls();
    return true;
}

void KIVWizardPage::Init()
{
}

void KIVWizardPage::CreateControls()
{
    SetBackgroundColour(wxColour(190, 186, 109));
}

wxBitmap KIVWizardPage::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon KIVWizardPage::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
