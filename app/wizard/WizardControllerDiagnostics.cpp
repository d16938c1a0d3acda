/*
 * Plugs the six diagnostic kinds into the shared wizard flow. createOperation makes the
 * operations, createPage binds a settings page to the one in the page's slot, and
 * checkPatternOperation judges it before it is queued. Only the request size is taken from the
 * configured defaults.
 */
#include "app/wizard/WizardControllerDiagnostics.h"

#include "app/Operation/PatternOperations.h"
#include "app/wizard/KIVWizardPageConfigureDiagnostic.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardChecks.h"
#include "app/wizard/WizardPatternFamily.h"

using namespace Operations;

// The order of this list fixes the slots, and with them the rows, the settings pages and the order
// of queuing.
WizardControllerDiagnostics::WizardControllerDiagnostics(KIVDevice* device)
    : WizardControllerFamily(device,
                             {okDiagnosticSequentialRead, okDiagnosticRandomRead, okDiagnosticButterflyRead,
                              okDiagnosticSequentialWrite, okDiagnosticRandomWrite, okDiagnosticButterflyWrite})
{
    makeOperations({okDiagnosticSequentialRead, okDiagnosticRandomRead, okDiagnosticButterflyRead});
}

bool WizardControllerDiagnostics::canAdvance()
{
    // Settings pages do not block Next; the list page does while no row is ticked.
    return pageIndex != 0 || anySelected();
}

KIVWizardPage* WizardControllerDiagnostics::createPage(WizardPageIndex index, wxWindow* parent)
{
    if (index == 0)
        return createListPage(parent);
    // Page 1 belongs to slot 0, hence the minus 1.
    auto* operation = dynamic_cast<OperationPatternIO*>(getOperation(index - 1));
    if (operation == nullptr)
        return nullptr;
    configurationPage = new KIVWizardPageConfigureDiagnostic(parent, KIVWizardPageConfigureDiagnostic::pageId,
                                                             wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
    configurationPage->setOperation(operation);
    return configurationPage;
}

Operation* WizardControllerDiagnostics::createOperation(OperationKind kind)
{
    OperationPatternIO* operation = Wizard::makePatternOperation(kind, getDevice());
    if (operation == nullptr || !isDiagnosticKind(kind))
    {
        // operation may be null here; deleting null does nothing.
        delete operation;
        return nullptr;
    }
    // The other parameters keep the operation's own: a diagnostic covers the device.
    operation->blocksPerOperation = Wizard::operationDefault("BlocksPerOperation");
    return operation;
}

void WizardControllerDiagnostics::forgetSettingsPage(WizardPageIndex index)
{
    // Page 0 is the list page, which the base class tracks itself.
    if (index > 0)
        configurationPage = nullptr;
}

wxString WizardControllerDiagnostics::validateOperation(int slot)
{
    return Wizard::checkPatternOperation(static_cast<const OperationPatternIO&>(*getOperation(slot)), getDevice());
}

void WizardControllerDiagnostics::copyParameters(const Operation& from, Operation& to)
{
    // Used when the base class makes operations again to get rising ids: from holds the user's
    // edits, to is the fresh one.
    Wizard::copyPatternParameters(from, to);
}
