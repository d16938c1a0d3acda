/*
 * Declares the controller that fits speed benchmarks into the shared wizard flow by overriding its
 * factory, page and check hooks.
 */
#pragma once

#include "app/wizard/WizardControllerFamily.h"

class KIVWizardPageConfigureBenchmark;

// Speed benchmarks, kinds 6 to 11; the three reads are made at once.
class WizardControllerBenchmark : public WizardControllerFamily
{
public:
    explicit WizardControllerBenchmark(KIVDevice* device);

    std::string getName() override { return "WizardBenchmark"; }
    // True past the list page; on it, at least one row must be ticked.
    bool canAdvance() override;
    KIVWizardPage* createPage(WizardPageIndex index, wxWindow* parent) override;
    Operations::Operation* createOperation(Operations::OperationKind kind) override;

protected:
    void forgetSettingsPage(WizardPageIndex index) override;
    wxString validateOperation(int slot) override;
    void copyParameters(const Operations::Operation& from, Operations::Operation& to) override;

private:
    // The settings page createPage made last; null again once that page is left.
    KIVWizardPageConfigureBenchmark* configurationPage = nullptr;
};
