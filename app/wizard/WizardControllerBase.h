#pragma once

#include "app/Operation/OperationTypes.h"
#include "app/wizard/WizardController.h"

#include <vector>

class KIVDevice;
class KIVWizardPageOperationList;

namespace Operations
{
class Operation;
}

// What the three families share: the slots of their operations, the page
// index, the list page and the navigation over the selected slots. Each
// family gives its kinds, its operations and its settings pages.
class WizardControllerFamily : public WizardController
{
public:
    ~WizardControllerFamily() override;

    wxString getTitle() override;
    bool isFirstPage() override;
    bool isLastPage() override;
    void nextPage() override;
    void previousPage() override;
    WizardPageIndex getPageIndex() override;
    void leavePage(WizardPageIndex index) override;
    void enterPage(WizardPageIndex index) override;
    void reset() override;
    void commit() override;
    void discard() override;
    wxString validateOperations() override;

    // The list page's tick while it exists, else whether the slot holds an
    // operation.
    bool isOperationSelected(int slot) const;
    bool anySelected() const;

    int getSlotCount() const { return static_cast<int>(operations.size()); }
    Operations::Operation* getOperation(int slot) const;
    KIVDevice* getDevice() const { return device; }
    // Makes a fresh operation of the slot's kind with the family's defaults.
    virtual Operations::Operation* createOperation(Operations::OperationKind kind) = 0;

protected:
    WizardControllerFamily(KIVDevice* device, std::vector<Operations::OperationKind> kinds,
                           std::vector<Operations::OperationKind> madeAtStart);

    KIVWizardPageOperationList* createListPage(wxWindow* parent);
    // Whether the slot's row of the list page can be ticked.
    virtual bool isRowEnabled(int slot) const;
    // The settings page of a page index is about to go.
    virtual void forgetSettingsPage(WizardPageIndex index) = 0;
    // The family's own check of one operation before Finish; empty when it
    // can be queued.
    virtual wxString validateOperation(int slot) = 0;

    std::vector<Operations::Operation*> operations;
    WizardPageIndex pageIndex = 0;
    KIVDevice* device;
    KIVWizardPageOperationList* listPage = nullptr;

private:
    std::vector<Operations::OperationKind> FKinds;
};
