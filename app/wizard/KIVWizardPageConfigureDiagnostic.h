/*
 * Declares the smallest of the settings pages shown with it: one caption, one choice and the
 * operation they edit. setOperation has to follow the creation of the controls, since it fills the
 * choice.
 */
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
class KIVWizardPageConfigureDiagnostic : public KIVWizardSettingsPage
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

    // Forgets the widgets without destroying them, so calling it on a finished page would cut the
    // page off from its controls.
    void Init();
    void CreateControls() override;

    void setOperation(Operations::OperationPatternIO* op);
    void updateTexts() override;

    wxStaticText* blocksText() const { return blocksLabel; }
    wxChoice* blocks() const { return blocksChoice; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnChoiceblocksSelected(wxCommandEvent& event);

    wxStaticText* blocksLabel;
    wxChoice* blocksChoice;
    // Borrowed from the caller of setOperation and written to by the choice's handler; the page
    // never deletes it.
    Operations::OperationPatternIO* operation;
};
