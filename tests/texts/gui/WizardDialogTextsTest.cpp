// The wizard dialog of each family on the shipped texts: its title, its
// captions and its list page, and every id it asks for.

#include "app/wizard/KIVWizard.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardControllerBenchmark.h"
#include "app/wizard/WizardControllerDiagnostics.h"
#include "app/wizard/WizardControllerRepair.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <memory>

namespace TextsTest
{
namespace
{

using WizardTest::PageHost;

// Opens the wizard on `controller`, keeps what its first page shows, then
// cancels it.
std::vector<std::string> firstPageOf(PageHost& host, WizardController& controller, std::string& title)
{
    TestSupport::AllowModalDialogs allowed;
    auto* wizard = new KIVWizard(host.frame(), KIVWizard::dialogId, "KIVWizard", wxDefaultPosition, wxSize(600, 400),
                                 wxCAPTION | wxTAB_TRAVERSAL);
    std::vector<std::string> labels;
    wxTimer stepper;
    int ticks = 0;
    // The handler runs inside the wizard's own modal loop, so everything about the first page has
    // to be read here, while run() below has not yet returned.
    stepper.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Ticks count only while the dialog is modal: the first such tick just raises ticks to 1,
        // the second reads the page. That leaves the window one full interval of 200 ms in the
        // modal state before its texts and sizes are taken.
        if (!wizard->IsModal() || ++ticks < 2)
            return;
        labels = labelsOf(wizard);
        title = wizard->GetTitle().utf8_string();
        if (auto* list = dynamic_cast<KIVWizardPageOperationList*>(wizard->currentPage()))
        {
            EXPECT_EQ(list->header()->GetLabel().Find('\n'), wxNOT_FOUND) << list->header()->GetLabel();
            // Catches a header that wraps without a newline in its label: with a character height
            // of 16, a header 32 high fails.
            EXPECT_LT(list->header()->GetSize().y, 2 * list->header()->GetCharHeight()) << "header on two lines";
        }
        else
        {
            ADD_FAILURE() << "the wizard did not open on its list page";
        }
        wizard->EndModal(wxID_CANCEL);
    });
    // Must start before run(), which blocks until the handler ends the dialog.
    stepper.Start(200);
    wizard->run(&controller);
    stepper.Stop();
    // Deleted only after the timer has stopped, because the handler reaches the wizard through a
    // captured reference.
    delete wizard;
    return labels;
}

TEST(WizardDialogTexts, EachFamilyOpensWithShippedTextsOnly)
{
    PageHost host;
    useShippedTexts(host.controller());
    host.controller().translationManager()->FDefinitionEnabled = true;
    KIVDevice* disk = host.controller().findDevice(PageHost::diskId);
    ASSERT_NE(disk, nullptr);
    // The order must match the family names in the loop below, which takes the front controller
    // each time. Repair comes twice, for the disk and for the volume.
    std::vector<std::unique_ptr<WizardController>> controllers;
    controllers.push_back(std::make_unique<WizardControllerDiagnostics>(disk));
    controllers.push_back(std::make_unique<WizardControllerBenchmark>(disk));
    controllers.push_back(std::make_unique<WizardControllerRepair>(disk));
    controllers.push_back(std::make_unique<WizardControllerRepair>(host.controller().findDevice(PageHost::volumeId)));
    for (const char* family : {"Diagnostics", "Benchmark", "Repair", "Repair"})
    {
        std::string title;
        const std::vector<std::string> labels = firstPageOf(host, *controllers.front(), title);
        // Safe to drop now: firstPageOf has already deleted the wizard that used this controller.
        controllers.erase(controllers.begin());
        expectNoPlaceholder(labels, std::string("the wizard of ") + family);
        // rfind with position 0 matches only at the start, so the title has to begin with the
        // family name.
        EXPECT_EQ(title.rfind(family, 0), 0u) << title;
        EXPECT_EQ(faultIn(title), "") << title;
        for (const char* caption : {"Back", "Next", "Cancel"})
            EXPECT_NE(std::find(labels.begin(), labels.end(), caption), labels.end()) << caption;
    }
    const std::set<std::string> recorded = expectRecordedIDsShipped(*host.controller().translationManager());
    // Naming some ids proves that requests were recorded at all; an empty record would have no
    // unshipped id to report.
    for (const char* id : {"SelectOperationPage.Title", "SelectOperationPage.Header", "SelectOperationPage.Footer",
                           "SelectOperationPage.OperationLabel", "SelectOperationPage.OperationWarning",
                           "Wizard.ButtonNext"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

} // namespace
} // namespace TextsTest
