#pragma once

#include "app/wizard/KIVWizardPage.h"

class KIVDevice;
class wxChoice;
class wxStaticText;

namespace Operations
{
class OperationWipe;
}

// The Repair wizard's wipe settings: how the device is overwritten.
class KIVWizardPageWipe : public KIVWizardPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageWipe);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID pageId = 10800;
    static constexpr wxWindowID rowPanelId = 10801;
    static constexpr wxWindowID wipeMethodChoiceId = 10802;
    static constexpr wxWindowID pagePanelId = 10803;

    KIVWizardPageWipe();
    KIVWizardPageWipe(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    ~KIVWizardPageWipe() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    void Init();
    void CreateControls();

    void setOperation(Operations::OperationWipe* op);
    void updateTexts();

    wxStaticText* header() const { return headerLabel; }
    wxStaticText* footer() const { return footerLabel; }
    wxPanel* outerPanel() const { return pagePanel; }
    wxStaticText* wipeMethodText() const { return wipeMethodLabel; }
    wxChoice* wipeMethod() const { return wipeMethodChoice; }

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips() { return true; }

private:
    void OnChoicewipemethodSelected(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    wxPanel* pagePanel;
    wxStaticText* headerLabel;
    wxPanel* rowPanel;
    wxStaticText* wipeMethodLabel;
    wxChoice* wipeMethodChoice;
    wxStaticText* footerLabel;
    KIVDevice* device;
    Operations::OperationWipe* operation;
};
