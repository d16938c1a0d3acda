/*
 * Supplies the benchmark family's part of the wizard: six kinds, the defaults of new operations,
 * their settings page and the check before they are queued. The base class keeps the slots and the
 * navigation and calls back here to fill a slot, drop a page or validate an operation.
 */
#include "app/wizard/WizardControllerBenchmark.h"

#include "app/Operation/PatternOperations.h"
#include "app/wizard/KIVWizardPageConfigureBenchmark.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardChecks.h"
#include "app/wizard/WizardPatternFamily.h"

using namespace Operations;

WizardControllerBenchmark::WizardControllerBenchmark(KIVDevice* device)
    : WizardControllerFamily(device, {okBenchmarkSequentialRead, okBenchmarkRandomRead, okBenchmarkButterflyRead,
                                      okBenchmarkSequentialWrite, okBenchmarkRandomWrite, okBenchmarkButterflyWrite})
{
    // Called here and not in the base constructor, because a virtual call made while the base is
    // being built would not reach this class's createOperation. The write kinds start with empty
    // slots.
    makeOperations({okBenchmarkSequentialRead, okBenchmarkRandomRead, okBenchmarkButterflyRead});
}

bool WizardControllerBenchmark::canAdvance()
{
    return pageIndex != 0 || anySelected();
}

KIVWizardPage* WizardControllerBenchmark::createPage(WizardPageIndex index, wxWindow* parent)
{
    if (index == 0)
        return createListPage(parent);
    // An index outside the slots or an empty slot gives null here, and so no page.
    auto* operation = dynamic_cast<OperationPatternIO*>(getOperation(index - 1));
    if (operation == nullptr)
        return nullptr;
    configurationPage = new KIVWizardPageConfigureBenchmark(parent, KIVWizardPageConfigureBenchmark::pageId,
                                                            wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
    configurationPage->setOperation(operation);
    return configurationPage;
}

Operation* WizardControllerBenchmark::createOperation(OperationKind kind)
{
    OperationPatternIO* operation = Wizard::makePatternOperation(kind, getDevice());
    // A pattern operation of another family is deleted again, so the caller gets either a
    // benchmark or null.
    if (operation == nullptr || !isBenchmarkKind(kind))
    {
        delete operation;
        return nullptr;
    }
    // Percent to fraction: 50 becomes 0.5. A missing default, -1, becomes -0.01, which the check
    // before Finish rejects for a kind that uses the start position.
    operation->startPosition = static_cast<float>(Wizard::operationDefault("BenchmarkStartPositionPercent")) / 100.0f;
    operation->maxMB = Wizard::operationDefault("BenchmarkMaxMB");
    operation->maxSeconds = Wizard::operationDefault("BenchmarkMaxSeconds");
    operation->blocksPerOperation = Wizard::operationDefault("BlocksPerOperation");
    return operation;
}

void WizardControllerBenchmark::forgetSettingsPage(WizardPageIndex index)
{
    if (index > 0)
        configurationPage = nullptr;
}

wxString WizardControllerBenchmark::validateOperation(int slot)
{
    // The slot must hold an operation; the cast relies on createOperation filling the slots with
    // pattern operations alone.
    return Wizard::checkPatternOperation(static_cast<const OperationPatternIO&>(*getOperation(slot)), getDevice());
}

void WizardControllerBenchmark::copyParameters(const Operation& from, Operation& to)
{
    Wizard::copyPatternParameters(from, to);
}
