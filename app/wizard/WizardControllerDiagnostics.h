/*
 * Declares the controller that brings diagnostic runs into the shared wizard flow through the
 * family's hooks.
 */
#pragma once

#include "app/wizard/WizardControllerFamily.h"

class KIVWizardPageConfigureDiagnostic;

// Diagnostic runs, kinds 0 to 5; the three reads are made at once.
class WizardControllerDiagnostics : public WizardControllerFamily
{
public:
    explicit WizardControllerDiagnostics(KIVDevice* device);

    std::string getName() override { return "WizardDiagnostics"; }
    bool canAdvance() override;
    KIVWizardPage* createPage(WizardPageIndex index, wxWindow* parent) override;
    // Null for a kind outside the family; otherwise the caller owns the result.
    Operations::Operation* createOperation(Operations::OperationKind kind) override;

protected:
    void forgetSettingsPage(WizardPageIndex index) override;
    wxString validateOperation(int slot) override;
    void copyParameters(const Operations::Operation& from, Operations::Operation& to) override;

private:
    // Set by createPage and cleared when the page is left; the controller does not delete the
    // window.
    KIVWizardPageConfigureDiagnostic* configurationPage = nullptr;
};
