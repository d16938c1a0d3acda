#pragma once

#include <wx/string.h>

#include <string>

class KIVWizardPage;
class wxWindow;

// 0 is the operation list; k >= 1 the settings page of operation slot k-1.
using WizardPageIndex = int;

// The strategy behind the wizard dialog for one device and one task family:
// it owns the candidate operations, builds the pages, binds each settings page
// to its operation, says where Next and Previous lead and, at the end, queues
// the operations or deletes them. The dialog knows no operations.
class WizardController
{
public:
    virtual ~WizardController() = default;

    virtual std::string getName() = 0;
    virtual wxString getTitle() = 0;

    virtual bool isFirstPage() = 0;
    virtual bool isLastPage() = 0;
    virtual bool canAdvance() = 0;

    virtual void nextPage() = 0;
    virtual void previousPage() = 0;
    virtual WizardPageIndex getPageIndex() = 0;

    // Null for an index without a page.
    virtual KIVWizardPage* createPage(WizardPageIndex index, wxWindow* parent) = 0;
    virtual void leavePage(WizardPageIndex index) = 0;
    virtual void enterPage(WizardPageIndex index) = 0;

    virtual void reset() = 0;
    // Finish: the operations go to the operation manager, in slot order.
    virtual void commit() = 0;
    // Cancel: the operations are deleted.
    virtual void discard() = 0;

    // Empty when every held operation can be queued; otherwise the message
    // for the first one, in slot order, that cannot.
    virtual wxString validateOperations() = 0;
};
