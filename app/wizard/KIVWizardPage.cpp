/*
 * Supplies the coloured panel under the wizard's pages and the common course of a settings page.
 * Its Create lets the derived class build the frame and rows, then styles them. showOperation
 * later finds the device, fills the controls and writes the texts, which OnSize writes again.
 */
#include "app/wizard/KIVWizardPage.h"

#include "app/KIVController.h"
#include "app/Operation/Operation.h"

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
    // Not virtual at this level: this sets only the page colour, even when a settings page is
    // being created.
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

wxIcon KIVWizardPage::GetIconResource(const wxString&)
{
    return wxNullIcon;
}

bool KIVWizardSettingsPage::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                   long style)
{
    KIVWizardPage::Create(parent, id, position, size, style);
    // Virtual from here on. The derived page must call buildFrame in it, since styleFrame next
    // uses the panels stored there.
    CreateControls();
    Wizard::styleFrame(pagePanel, rowPanel);
    return true;
}

Wizard::PageFrame KIVWizardSettingsPage::buildFrame(wxWindowID pagePanelId, wxWindowID rowPanelId,
                                                    const wxString& headerPlaceholder,
                                                    const wxString& footerPlaceholder)
{
    const Wizard::PageFrame frame =
        Wizard::buildPageFrame(this, pagePanelId, rowPanelId, headerPlaceholder, footerPlaceholder);
    pagePanel = frame.pagePanel;
    headerLabel = frame.headerLabel;
    rowPanel = frame.rowPanel;
    footerLabel = frame.footerLabel;
    // The footer wraps to the panel's width.
    pagePanel->Bind(wxEVT_SIZE, &KIVWizardSettingsPage::OnSize, this, pagePanelId);
    return frame;
}

void KIVWizardSettingsPage::showOperation(const Operations::Operation& operation, const std::function<void()>& fill)
{
    // Set before the other two steps, as updateTexts may read it.
    device = app().findDevice(operation.getDeviceIdentifier());
    fill();
    updateTexts();
}

void KIVWizardSettingsPage::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Can run before an operation is shown, so updateTexts has to bear a null device.
    updateTexts();
}
