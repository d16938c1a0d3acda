#pragma once

#include "app/wizard/KIVWizardPage.h"
#include "framework/WXPushButtonController.h"

class KIVDevice;
class wxBitmapButton;
class wxStaticText;
class wxTextCtrl;

namespace Operations
{
class OperationBackupRestore;
}

// The image file of a backup or a restore: a read-only field and a Browse
// button behind which the system's file chooser picks the file. A file that
// cannot work is refused when it is chosen.
class KIVWizardPageBackupRestore : public KIVWizardSettingsPage
{
    wxDECLARE_DYNAMIC_CLASS(KIVWizardPageBackupRestore);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID pageId = 10700;
    static constexpr wxWindowID rowPanelId = 10701;
    static constexpr wxWindowID fileNameTextId = 10702;
    static constexpr wxWindowID browseButtonId = 10703;
    static constexpr wxWindowID pagePanelId = 10704;

    KIVWizardPageBackupRestore();
    KIVWizardPageBackupRestore(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style);
    ~KIVWizardPageBackupRestore() override = default;

    void Init();
    void CreateControls() override;

    void setOperation(Operations::OperationBackupRestore* op);
    void updateTexts() override;

    wxStaticText* fileNameCaption() const { return fileNameLabel; }
    wxTextCtrl* fileNameField() const { return fileNameText; }
    wxBitmapButton* browse() const { return browseButton; }
    const WXUtils::WXPushButtonController& browseController() const { return browseButtonController; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnButtonbrowseClick(wxCommandEvent& event);
    // The backup's path with its extension; empty when the user keeps an
    // existing file the added extension would replace.
    std::string backupImagePathConfirmed(const std::string& chosen);
    bool acceptImageFile(const std::string& path);
    void rememberImageFolder(const std::string& path);

    wxStaticText* fileNameLabel;
    wxTextCtrl* fileNameText;
    wxBitmapButton* browseButton;
    WXUtils::WXPushButtonController browseButtonController;
    Operations::OperationBackupRestore* operation;
};
