/*
 * Declares the controller for the four repair operations, which supplies their pages, checks and
 * parameter copying to the family base class, where the operations are looked up by slot.
 */
#pragma once

#include "app/wizard/WizardControllerFamily.h"

class KIVWizardPageBackupRestore;
class KIVWizardPageFormat;
class KIVWizardPageWipe;

// Backup, Wipe, Format and Restore (kinds 12 to 15); the Backup is made at
// once.
class WizardControllerRepair : public WizardControllerFamily
{
public:
    explicit WizardControllerRepair(KIVDevice* device);

    std::string getName() override { return "WizardRepair"; }
    bool canAdvance() override;
    KIVWizardPage* createPage(WizardPageIndex index, wxWindow* parent) override;
    Operations::Operation* createOperation(Operations::OperationKind kind) override;

protected:
    const char* unavailableReasonId(int slot) const override;
    void forgetSettingsPage(WizardPageIndex index) override;
    wxString validateOperation(int slot) override;
    void copyParameters(const Operations::Operation& from, Operations::Operation& to) override;

private:
    // createPage sets these pointers and forgetSettingsPage clears them. The windows belong to
    // their parent, so nothing here deletes them, and a pointer must be forgotten once its page is
    // gone.
    KIVWizardPageBackupRestore* backupPage = nullptr;
    KIVWizardPageBackupRestore* restorePage = nullptr;
    KIVWizardPageWipe* wipePage = nullptr;
    KIVWizardPageFormat* formatPage = nullptr;
};
