#pragma once

#include "app/wizard/WizardPageFrame.h"

#include <wx/panel.h>

#include <functional>

class KIVDevice;
class wxStaticText;

namespace Operations
{
class Operation;
}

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

    wxIcon GetIconResource(const wxString& name);
};

// A page that sets one operation: the frame of WizardPageFrame (header, rows,
// footer) in the Wizard style, whose texts name the operation and its device
// and are filled again whenever the outer panel changes size.
class KIVWizardSettingsPage : public KIVWizardPage
{
public:
    // The panel, then the page's own CreateControls, then the style.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    // Builds the frame and the page's rows.
    virtual void CreateControls() = 0;
    // Header, footer and row captions for the operation shown.
    virtual void updateTexts() = 0;

    wxStaticText* header() const { return headerLabel; }
    wxStaticText* footer() const { return footerLabel; }
    wxPanel* outerPanel() const { return pagePanel; }

protected:
    KIVWizardSettingsPage() = default;

    // The frame on this page, its parts kept below.
    Wizard::PageFrame buildFrame(wxWindowID pagePanelId, wxWindowID rowPanelId, const wxString& headerPlaceholder,
                                 const wxString& footerPlaceholder);
    // Every setOperation: the device the operation names, the page's
    // controls set from the operation by `fill`, then the texts.
    void showOperation(const Operations::Operation& operation, const std::function<void()>& fill);

    wxPanel* pagePanel = nullptr;
    wxStaticText* headerLabel = nullptr;
    wxPanel* rowPanel = nullptr;
    wxStaticText* footerLabel = nullptr;
    KIVDevice* device = nullptr;

private:
    void OnSize(wxSizeEvent& event);
};
