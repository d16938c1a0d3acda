/*
 * Declares the page that ties a file system choice and a quick format box to one format operation.
 * The controls exist before the operation is known: setOperation supplies it, and from then on the
 * two handlers change it directly.
 */
#pragma once

#include "app/wizard/KIVWizardPage.h"

class KIVDevice;
class wxCheckBox;
class wxChoice;
class wxStaticText;

namespace Operations
{
class OperationFormat;
}

// The Repair wizard's format settings: the file system and quick format.
class KIVWizardPageFormat : public KIVWizardSettingsPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageFormat);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID pageId = 10900;
    static constexpr wxWindowID rowPanelId = 10901;
    // The event table matches on this id and the next, so they must stay distinct within the page.
    static constexpr wxWindowID fileSystemChoiceId = 10902;
    static constexpr wxWindowID quickFormatCheckBoxId = 10903;
    static constexpr wxWindowID pagePanelId = 10904;

    KIVWizardPageFormat();
    KIVWizardPageFormat(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    ~KIVWizardPageFormat() override = default;

    void Init();
    void CreateControls() override;

    // Needs a non-null operation and finished controls, as it loads the values into them.
    void setOperation(Operations::OperationFormat* op);
    void updateTexts() override;

    wxStaticText* fileSystemText() const { return fileSystemLabel; }
    wxStaticText* quickFormatText() const { return quickFormatLabel; }
    // Returns the control, not the value picked; its selected index is the file system's enum
    // value.
    wxChoice* fileSystem() const { return fileSystemChoice; }
    wxCheckBox* quickFormat() const { return quickFormatCheckBox; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnChoicefilesystemSelected(wxCommandEvent& event);
    void OnCheckboxquickformatClick(wxCommandEvent& event);

    wxStaticText* fileSystemLabel;
    wxChoice* fileSystemChoice;
    wxStaticText* quickFormatLabel;
    wxCheckBox* quickFormatCheckBox;
    // Null until setOperation, and not owned by the page.
    Operations::OperationFormat* operation;
};
