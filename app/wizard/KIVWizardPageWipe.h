/*
 * Declares a settings page with a single choice that edits a wipe operation in place; setOperation
 * and the choice handler share the operation pointer.
 */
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
class KIVWizardPageWipe : public KIVWizardSettingsPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageWipe);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID pageId = 10800;
    static constexpr wxWindowID rowPanelId = 10801;
    // The event table binds the choice by this id, so the control must be created with it.
    static constexpr wxWindowID wipeMethodChoiceId = 10802;
    static constexpr wxWindowID pagePanelId = 10803;

    KIVWizardPageWipe();
    KIVWizardPageWipe(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    ~KIVWizardPageWipe() override = default;

    void Init();
    void CreateControls() override;

    void setOperation(Operations::OperationWipe* op);
    void updateTexts() override;

    wxStaticText* wipeMethodText() const { return wipeMethodLabel; }
    wxChoice* wipeMethod() const { return wipeMethodChoice; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnChoicewipemethodSelected(wxCommandEvent& event);

    wxStaticText* wipeMethodLabel;
    wxChoice* wipeMethodChoice;
    // Null until setOperation. The page does not delete it, so it must stay alive while the choice
    // can still change.
    Operations::OperationWipe* operation;
};
