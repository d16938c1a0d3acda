#pragma once

#include "app/wizard/KIVWizardPage.h"

class KIVDevice;
class wxChoice;
class wxStaticText;

namespace Operations
{
class OperationPatternIO;
}

// The one setting of a diagnostic operation the wizard offers: blocks per
// request. A change goes into the operation at once.
class KIVWizardPageConfigureDiagnostic : public KIVWizardPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageConfigureDiagnostic);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID pageId = 10500;
    static constexpr wxWindowID rowPanelId = 10501;
    static constexpr wxWindowID blocksChoiceId = 10502;
    static constexpr wxWindowID pagePanelId = 10503;

    KIVWizardPageConfigureDiagnostic();
    KIVWizardPageConfigureDiagnostic(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                     long style);
    ~KIVWizardPageConfigureDiagnostic() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    void Init();
    void CreateControls();

    void setOperation(Operations::OperationPatternIO* op);
    void updateTexts();

    wxStaticText* header() const { return headerLabel; }
    wxStaticText* footer() const { return footerLabel; }
    wxPanel* outerPanel() const { return pagePanel; }
    wxStaticText* blocksText() const { return blocksLabel; }
    wxChoice* blocks() const { return blocksChoice; }

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips() { return true; }

private:
    void OnChoiceblocksSelected(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    wxPanel* pagePanel;
    wxStaticText* headerLabel;
    wxPanel* rowPanel;
    wxStaticText* blocksLabel;
    wxChoice* blocksChoice;
    wxStaticText* footerLabel;
    Operations::OperationPatternIO* operation;
    KIVDevice* device;
};
