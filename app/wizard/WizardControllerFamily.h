#pragma once

#include "app/Operation/OperationTypes.h"
#include "app/wizard/WizardController.h"

#include <initializer_list>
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
    WizardControllerFamily(KIVDevice* device, std::vector<Operations::OperationKind> kinds);
    // The family's constructor makes its first operations here: the factory
    // is the family's own.
    void makeOperations(std::initializer_list<Operations::OperationKind> kinds);
    int slotOf(Operations::OperationKind kind) const;

    KIVWizardPageOperationList* createListPage(wxWindow* parent);
    // Why the slot's row of the list page cannot be ticked: the id of the
    // text that tells the user, or null when it can be.
    virtual const char* unavailableReasonId(int slot) const;
    // The settings page of a page index is about to go.
    virtual void forgetSettingsPage(WizardPageIndex index) = 0;
    // The family's own check of one operation before Finish; empty when it
    // can be queued.
    virtual wxString validateOperation(int slot) = 0;
    // Gives a fresh operation of the same kind what the user edited.
    virtual void copyParameters(const Operations::Operation& from, Operations::Operation& to) = 0;

    std::vector<Operations::Operation*> operations;
    WizardPageIndex pageIndex = 0;
    KIVDevice* device;
    KIVWizardPageOperationList* listPage = nullptr;

private:
    // The manager runs its operations in id order, and an operation made
    // again after an untick draws a later id than those after its slot.
    void remakeInSlotOrder();

    std::vector<Operations::OperationKind> FKinds;
};
