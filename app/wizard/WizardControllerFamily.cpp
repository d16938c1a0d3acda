/*
 * Runs the shared part of a wizard: a fixed row of slots, one per kind, where a non-null pointer
 * means the operation is chosen. While the list page is up, its ticks decide what is selected;
 * leavePage(0) turns them into created or deleted operations, and from then on the slots decide.
 * Navigation skips unselected slots, with page p standing for slot p - 1. At the end commit hands
 * the operations over or discard deletes them, and both leave the slots null.
 */
#include "app/wizard/WizardControllerFamily.h"

#include "app/KIVController.h"
#include "app/Operation/Operation.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "framework/GUIController.h"
#include "translation/VariableSet.h"

#include <algorithm>

// operations takes its size from kinds before FKinds moves the vector away. Members are
// initialised in declaration order, so operations must stay declared before FKinds.
WizardControllerFamily::WizardControllerFamily(KIVDevice* device, std::vector<Operations::OperationKind> kinds)
    : operations(kinds.size(), nullptr), device(device), FKinds(std::move(kinds))
{
}

WizardControllerFamily::~WizardControllerFamily()
{
    // Slots emptied by commit hold null, so operations handed over are not deleted here.
    for (Operations::Operation*& operation : operations)
    {
        delete operation;
        operation = nullptr;
    }
}

void WizardControllerFamily::makeOperations(std::initializer_list<Operations::OperationKind> kinds)
{
    for (const Operations::OperationKind kind : kinds)
    {
        const int slot = slotOf(kind);
        // Kinds outside the family and slots already filled are passed over, so no operation is
        // overwritten.
        if (slot >= 0 && operations[slot] == nullptr)
            operations[slot] = createOperation(kind);
    }
}

int WizardControllerFamily::slotOf(Operations::OperationKind kind) const
{
    const auto found = std::find(FKinds.begin(), FKinds.end(), kind);
    return found == FKinds.end() ? -1 : static_cast<int>(found - FKinds.begin());
}

Operations::Operation* WizardControllerFamily::getOperation(int slot) const
{
    // Callers pass the page index minus 1, so the -1 of the list page has to give null.
    return slot >= 0 && slot < getSlotCount() ? operations[slot] : nullptr;
}

wxString WizardControllerFamily::getTitle()
{
    Translation::VariableSet variables;
    if (device != nullptr)
        device->exportVariables(variables);
    // An index past the slots (a Next before the idle refresh) gets the list's title.
    if (Operations::Operation* operation = getOperation(pageIndex - 1))
    {
        operation->exportVariables(variables);
        return Application::translatedText("OperationPage.PageTitle", &variables);
    }
    variables.set("OperationCategory", Operations::operationCategoryName(FKinds.front()));
    return Application::translatedText("SelectOperationPage.Title", &variables);
}

KIVWizardPageOperationList* WizardControllerFamily::createListPage(wxWindow* parent)
{
    Translation::VariableSet variables;
    variables.set("OperationCategory", Operations::operationCategoryName(FKinds.front()));
    if (device != nullptr)
        device->exportVariables(variables);
    auto* page = new KIVWizardPageOperationList(parent, KIVWizardPageOperationList::pageId, wxDefaultPosition,
                                                wxSize(400, 300), wxTAB_TRAVERSAL);
    page->setHeader(Application::translatedText("SelectOperationPage.Header", &variables));
    page->setFooter(Application::translatedText("SelectOperationPage.Footer", &variables));
    // Rows are added in slot order, so a row's number is its slot; isOperationSelected and
    // leavePage rely on that.
    for (int slot = 0; slot < getSlotCount(); ++slot)
    {
        const Operations::OperationKind kind = FKinds[slot];
        const bool write = Operations::isWriteKind(kind);
        // Each row's own: a plain set would keep the first row's values.
        variables.replace("OperationName", Operations::operationKindName(kind));
        variables.replace("OperationIOType", write ? "Write" : "Read");
        variables.replace("OperationCategory", Operations::operationCategoryName(kind));
        const wxString label = Application::translatedText("SelectOperationPage.OperationLabel", &variables);
        const wxString warning =
            write ? Application::translatedText("SelectOperationPage.OperationWarning", &variables) : wxString();
        const char* unavailable = unavailableReasonId(slot);
        const wxString reason = unavailable ? Application::translatedText(unavailable, &variables) : wxString();
        // A slot that still holds an operation comes back ticked when the user returns to the
        // list.
        page->addOperation(label, operations[slot] != nullptr, unavailable == nullptr, warning, reason);
    }
    listPage = page;
    return page;
}

const char* WizardControllerFamily::unavailableReasonId(int) const
{
    return nullptr;
}

bool WizardControllerFamily::isOperationSelected(int slot) const
{
    // The ticks are newer than the slots until the page is left. A slot out of range throws here
    // but gives false below.
    if (listPage != nullptr)
        return listPage->isOperationChecked(static_cast<size_t>(slot));
    return getOperation(slot) != nullptr;
}

bool WizardControllerFamily::anySelected() const
{
    for (int slot = 0; slot < getSlotCount(); ++slot)
        if (isOperationSelected(slot))
            return true;
    return false;
}

bool WizardControllerFamily::isFirstPage()
{
    return pageIndex == 0;
}

bool WizardControllerFamily::isLastPage()
{
    if (pageIndex == 0)
        return false;
    // Slot pageIndex is the first one after the current page: on page 1, whose slot is 0, the
    // search starts at slot 1.
    for (int slot = std::max(pageIndex, 0); slot < getSlotCount(); ++slot)
        if (isOperationSelected(slot))
            return false;
    return true;
}

void WizardControllerFamily::nextPage()
{
    // With slots 0 and 2 selected, page 1 starts at slot 1, skips it, stops at 2 and gives page 3.
    // With none left the index ends one past the last page, 7 for six slots.
    int slot = pageIndex;
    while (slot < getSlotCount() && !isOperationSelected(slot))
        ++slot;
    pageIndex = slot + 1;
}

void WizardControllerFamily::previousPage()
{
    // The slot before page p's own is p - 2. From page 3 with slot 1 unselected the search goes 1,
    // 0 and gives page 1; from page 1 it starts at -1 and gives the list, page 0. The cap brings
    // an index past the slots back to the last slot.
    int slot = std::min(pageIndex - 2, getSlotCount() - 1);
    while (slot >= 0 && !isOperationSelected(slot))
        --slot;
    pageIndex = slot + 1;
}

WizardPageIndex WizardControllerFamily::getPageIndex()
{
    return pageIndex;
}

void WizardControllerFamily::leavePage(WizardPageIndex index)
{
    if (index != 0)
    {
        forgetSettingsPage(index);
        return;
    }
    if (listPage == nullptr)
        return;
    for (int slot = 0; slot < getSlotCount(); ++slot)
    {
        if (listPage->isOperationChecked(static_cast<size_t>(slot)))
        {
            // An operation already in the slot is kept, with the settings the user gave it.
            if (operations[slot] == nullptr)
                operations[slot] = createOperation(FKinds[slot]);
        }
        else
        {
            // Unticking loses the operation's settings, and pointers to it taken earlier go stale.
            delete operations[slot];
            operations[slot] = nullptr;
        }
    }
    // Cleared only after the loop, which reads the ticks; from here on isOperationSelected goes by
    // the slots.
    listPage = nullptr;
}

void WizardControllerFamily::enterPage(WizardPageIndex)
{
}

void WizardControllerFamily::reset()
{
    // Only the index goes back; the operations stay in their slots.
    pageIndex = 0;
}

void WizardControllerFamily::remakeInSlotOrder()
{
    std::string lastId;
    bool rising = true;
    for (const Operations::Operation* operation : operations)
        if (operation != nullptr)
        {
            // Ids compare as strings. If slot 0 was unticked and ticked again, the ids may run c,
            // a, b: a is not above c, so rising turns false and stays false.
            rising = rising && operation->getId() > lastId;
            lastId = operation->getId();
        }
    if (rising)
        return;
    for (int slot = 0; slot < getSlotCount(); ++slot)
    {
        Operations::Operation* old = operations[slot];
        if (old == nullptr)
            continue;
        // Every held operation is made again, from the lowest slot up: replacing just the late one
        // would draw a still later id. The old one is deleted only after its settings are copied.
        Operations::Operation* fresh = createOperation(FKinds[slot]);
        copyParameters(*old, *fresh);
        operations[slot] = fresh;
        delete old;
    }
}

void WizardControllerFamily::commit()
{
    // Has to run before the loop, while the slots still hold the operations.
    remakeInSlotOrder();
    for (Operations::Operation*& operation : operations)
    {
        if (operation == nullptr)
            continue;
        app().getOperationManager().add(operation);
        // The manager has the operation now; left in the slot, it would be deleted by the
        // destructor as well.
        operation = nullptr;
    }
}

void WizardControllerFamily::discard()
{
    for (Operations::Operation*& operation : operations)
    {
        delete operation;
        operation = nullptr;
    }
}

wxString WizardControllerFamily::validateOperations()
{
    for (int slot = 0; slot < getSlotCount(); ++slot)
    {
        // Empty slots must be skipped, since a family's validateOperation may dereference the
        // slot's operation.
        if (operations[slot] == nullptr)
            continue;
        const wxString message = validateOperation(slot);
        if (!message.empty())
            return message;
    }
    return wxString();
}
