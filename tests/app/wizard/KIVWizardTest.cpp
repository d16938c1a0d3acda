/*
 * Runs the wizard dialog in its real modal loop and checks page moves, captions, titles, refusals
 * and what ends up in the operation queue. Apart from the class factory test, a test builds a
 * PageHost for the frame and devices, a WizardRun for the dialog and a controller for one device,
 * then hands over steps that click and check while the dialog is open. The controller holds the
 * operations of the ticked slots until Finish queues them, so the checks after the run look at the
 * queue. The host is declared first, so the wizard is deleted before it.
 */
#include "app/KIVController.h"
#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationPatternIO.h"
#include "app/wizard/KIVWizard.h"
#include "app/wizard/KIVWizardPageBackupRestore.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/WizardControllerBenchmark.h"
#include "app/wizard/WizardControllerRepair.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <vector>

namespace
{

using WizardTest::clickOn;
using WizardTest::PageHost;
using Step = std::function<void(KIVWizard&)>;

// One wizard dialog run for real. The steps run one after another from a
// timer of the dialog's own modal loop, each after the events of the one
// before (the idle refresh among them) have been handled: a step only sends
// input and returns.
class WizardRun
{
public:
    explicit WizardRun(PageHost& host)
        : FWizard(new KIVWizard(host.frame(), KIVWizard::dialogId, "KIVWizard", wxDefaultPosition, wxSize(600, 400),
                                wxCAPTION | wxTAB_TRAVERSAL))
    {
    }
    ~WizardRun() { delete FWizard; }
    WizardRun(const WizardRun&) = delete;
    WizardRun& operator=(const WizardRun&) = delete;

    // Returns when the wizard has closed. Two things could keep it open for good, a lack of idle
    // time and steps that do not close it; both are bounded by tick counts and reported, so a
    // broken test ends by itself. An ASSERT inside a step leaves just that step, and the following
    // ones still run.
    void run(WizardController& controller, std::vector<Step> steps)
    {
        TestSupport::AllowModalDialogs allowed;
        size_t next = 0;
        int idleTicks = 0;
        // The next step waits for the wizard's idle refresh after the last
        // one: on a busy machine a timer tick can come first.
        bool idleSinceStep = false;
        int ticksWithoutIdle = 0;
        const auto noteIdle = [&](wxIdleEvent& event) {
            idleSinceStep = true;
            event.Skip();
        };
        FWizard->Bind(wxEVT_IDLE, noteIdle);
        wxTimer stepper;
        stepper.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // Ticks outside the modal state are ignored: before the dialog is up, and after a step
            // has ended it while the timer still runs.
            if (!FWizard->IsModal())
                return;
            if (!idleSinceStep)
            {
                wxWakeUpIdle();
                // At 200 ms a tick, 50 ticks make the 10 s of the message. Ticks 1 to 49 return
                // and wait; tick 50 records the failure and falls through, so the step runs
                // anyway.
                if (++ticksWithoutIdle < 50)
                    return;
                ADD_FAILURE() << "the wizard had no idle time for 10 s";
            }
            ticksWithoutIdle = 0;
            if (next < steps.size())
            {
                // The flag is cleared and next is raised before the step is called: a step that
                // opens a message box or yields handles events itself, and a tick arriving in
                // there must not start the same step again.
                idleSinceStep = false;
                steps[next++](*FWizard);
                wxWakeUpIdle();
                return;
            }
            // Reached when the steps are used up. The wizard gets ten ticks, about 2 s, to close
            // after the last input; then it is ended by force, as run() below would not return
            // otherwise.
            if (++idleTicks == 10)
            {
                ADD_FAILURE() << "the steps left the wizard open";
                FWizard->EndModal(wxID_ABORT);
            }
        });
        stepper.Start(200);
        FWizard->run(&controller);
        // noteIdle refers to locals of this call while the wizard lives on, so the binding must go
        // before they do.
        FWizard->Unbind(wxEVT_IDLE, noteIdle);
        stepper.Stop();
        // Without this, a dialog that closed early would skip the checks of its remaining steps
        // unseen.
        EXPECT_EQ(next, steps.size()) << "the wizard closed before its last step";
    }

    KIVWizard& operator*() { return *FWizard; }

private:
    KIVWizard* FWizard;
};

// A button's event now, whatever its state on screen (the keyboard's way).
void press(wxWindow* button)
{
    // The handlers run before HandleWindowEvent returns, so a step can check the result on its
    // next line. A disabled button gets the event too, which a mouse click could not achieve.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

// Null when the current page is not the operation list, so it also serves to check which kind of
// page is shown.
KIVWizardPageOperationList* listOf(KIVWizard& wizard)
{
    return dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage());
}

std::vector<int> queuedKinds(KIVController& controller)
{
    std::vector<int> kinds;
    Operations::OperationManager& manager = controller.getOperationManager();
    for (int32_t index = 0; index < manager.getOperationCount(); ++index)
        kinds.push_back(manager.getOperationAt(index)->getKind());
    return kinds;
}

// An empty slot gives null; a count of 0 after a run shows that Finish or Cancel left no operation
// with the controller.
int heldCount(const WizardControllerFamily& controller)
{
    int held = 0;
    for (int slot = 0; slot < controller.getSlotCount(); ++slot)
        held += controller.getOperation(slot) != nullptr;
    return held;
}

// Ticks are changed in one step and Next is checked in the following one, because the idle refresh
// in between updates the button. Rows 0 to 2 are the ones that start ticked: Next is enabled at
// first and disabled once they are cleared.
TEST(KIVWizard, ListFirstThenNextFollowsTheTicks)
{
    PageHost host;
    WizardRun run(host);
    WizardControllerBenchmark controller(host.controller().findDevice(PageHost::diskId));
    run.run(controller,
            {[](KIVWizard& wizard) {
                 EXPECT_EQ(wizard.currentPageIndex(), 0);
                 ASSERT_NE(listOf(wizard), nullptr);
                 EXPECT_FALSE(wizard.previous()->IsEnabled());
                 EXPECT_TRUE(wizard.next()->IsEnabled());
                 EXPECT_EQ(wizard.nextCaption()->GetLabelText(), "Next");
                 EXPECT_EQ(wizard.previousCaption()->GetLabelText(), "Back");
                 EXPECT_EQ(wizard.cancelCaption()->GetLabelText(), "Cancel");
                 EXPECT_EQ(wizard.next()->GetBitmapLabel().GetWidth(), 24) << "ButtonNext graphics";
                 EXPECT_EQ(wizard.logoBitmap()->GetBitmap().GetWidth(), 40);
                 EXPECT_EQ(wizard.GetTitle(), "List Benchmark /dev/r&d");
                 EXPECT_EQ(wizard.pageArea()->GetBackgroundColour(), wxColour(0xFF, 0xF0, 0xE0)) << "Wizard style";
                 for (int row = 0; row < 3; ++row)
                     WizardTest::toggleCheckBox(listOf(wizard)->rowCheckBox(row), false);
             },
             [](KIVWizard& wizard) {
                 EXPECT_FALSE(wizard.next()->IsEnabled()) << "nothing ticked";
                 WizardTest::toggleCheckBox(listOf(wizard)->rowCheckBox(1), true);
             },
             [](KIVWizard& wizard) {
                 EXPECT_TRUE(wizard.next()->IsEnabled());
                 clickOn(wizard.cancel());
             }});
    EXPECT_TRUE(queuedKinds(host.controller()).empty()) << "Cancel on the list queues nothing";
    EXPECT_EQ(heldCount(controller), 0);
}

// Walks through pages 0, 1, 2, 3, back to 2 and on to 3, then finishes. A settings page has the
// number of its slot plus one, so slots 0 to 2 are pages 1 to 3. Going back must replace the 28
// wide Finish graphic by the 24 wide Next one, and passing a page twice must not queue its
// operation twice.
TEST(KIVWizard, TheLastPageShowsFinishAndFinishQueuesInSlotOrder)
{
    PageHost host;
    WizardRun run(host);
    WizardControllerBenchmark controller(host.controller().findDevice(PageHost::diskId));
    const auto next = [](KIVWizard& wizard) { clickOn(wizard.next()); };
    run.run(controller,
            {next,
             [](KIVWizard& wizard) {
                 EXPECT_EQ(wizard.currentPageIndex(), 1);
                 EXPECT_TRUE(wizard.previous()->IsEnabled());
                 EXPECT_EQ(wizard.GetTitle(), "Page BenchmarkSequentialRead /dev/r&d");
                 EXPECT_FALSE(wizard.showsFinish());
                 clickOn(wizard.next());
             },
             next,
             [](KIVWizard& wizard) {
                 EXPECT_EQ(wizard.currentPageIndex(), 3);
                 EXPECT_TRUE(wizard.showsFinish());
                 EXPECT_EQ(wizard.nextCaption()->GetLabelText(), "Finish");
                 EXPECT_EQ(wizard.next()->GetBitmapLabel().GetWidth(), 28) << "ButtonFinish graphics";
                 clickOn(wizard.previous());
             },
             [](KIVWizard& wizard) {
                 EXPECT_EQ(wizard.currentPageIndex(), 2);
                 EXPECT_EQ(wizard.nextCaption()->GetLabelText(), "Next");
                 EXPECT_EQ(wizard.next()->GetBitmapLabel().GetWidth(), 24);
                 // The resize ends its step so that the dialog can lay itself out before the next
                 // step measures the page.
                 wizard.SetSize(700, 480);
             },
             [](KIVWizard& wizard) {
                 EXPECT_EQ(wizard.currentPage()->GetSize(), wizard.pageArea()->GetClientSize())
                     << "the page fills its area after a resize";
                 clickOn(wizard.next());
             },
             [](KIVWizard& wizard) { clickOn(wizard.next()); }});
    EXPECT_EQ(queuedKinds(host.controller()), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(heldCount(controller), 0);
}

TEST(KIVWizard, CancelAndEscapeOnASettingsPageLeaveNothing)
{
    for (const bool escape : {false, true})
    {
        PageHost host;
        WizardRun run(host);
        WizardControllerBenchmark controller(host.controller().findDevice(PageHost::diskId));
        run.run(controller, {[](KIVWizard& wizard) { clickOn(wizard.next()); },
                             [escape](KIVWizard& wizard) {
                                 EXPECT_EQ(wizard.currentPageIndex(), 1);
                                 if (!escape)
                                 {
                                     clickOn(wizard.cancel());
                                     return;
                                 }
                                 wxUIActionSimulator simulator;
                                 const wxRect rect = wizard.currentPage()->GetScreenRect();
                                 simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
                                 wizard.next()->SetFocus();
                                 // The key goes to the focused window, so the pending mouse and
                                 // focus events are handled first; otherwise Escape could be sent
                                 // before the focus has reached the wizard.
                                 wxYield();
                                 simulator.Char(WXK_ESCAPE);
                             }});
        EXPECT_TRUE(queuedKinds(host.controller()).empty()) << (escape ? "Escape" : "Cancel");
        EXPECT_EQ(heldCount(controller), 0);
    }
}

// With its one starting tick removed the list has nothing to run, yet Next looks enabled until the
// idle refresh. The refusal must therefore come from the button's handler and not from its
// disabled state. Finish gets the same check later, there with the button already disabled.
TEST(KIVWizard, NextBeforeTheIdleRefreshDoesNothing)
{
    PageHost host;
    TestSupport::TempDir dir;
    WizardRun run(host);
    WizardControllerRepair repair(host.controller().findDevice(PageHost::volumeId));
    run.run(repair, {[](KIVWizard& wizard) {
                         WizardTest::toggleCheckBox(listOf(wizard)->rowCheckBox(0), false);
                         // Still enabled on screen: the idle has not run.
                         press(wizard.next());
                         EXPECT_EQ(wizard.currentPageIndex(), 0);
                     },
                     [&repair](KIVWizard& wizard) {
                         EXPECT_EQ(repair.getPageIndex(), 0) << "not moved past the slots";
                         EXPECT_EQ(wizard.GetTitle(), "List Repair /dev/r&d1");
                         WizardTest::toggleCheckBox(listOf(wizard)->rowCheckBox(0), true);
                     },
                     [](KIVWizard& wizard) { clickOn(wizard.next()); },
                     [](KIVWizard& wizard) {
                         EXPECT_EQ(wizard.currentPageIndex(), 1);
                         EXPECT_FALSE(wizard.next()->IsEnabled()) << "no backup file yet";
                         EXPECT_TRUE(wizard.showsFinish());
                         press(wizard.next());
                         EXPECT_TRUE(wizard.IsModal()) << "Finish without a file does nothing";
                         clickOn(wizard.cancel());
                     }});
    EXPECT_TRUE(queuedKinds(host.controller()).empty());
}

// Slot 0 (kind 12) starts ticked and slot 3 (kind 15) is added. Next goes from page 1 straight to
// page 4, because slots 1 and 2 are not ticked and have no page to show.
TEST(KIVWizard, TheBackupPageWaitsForAFileAndTheRestorePageTakesIt)
{
    PageHost host;
    TestSupport::TempDir dir;
    const std::string image = dir.file("v.img");
    WizardRun run(host);
    WizardControllerRepair repair(host.controller().findDevice(PageHost::volumeId));
    run.run(repair,
            {[](KIVWizard& wizard) {
                 // The restore writes the device: confirmed.
                 WizardTest::ShownMessage shown;
                 // The message box opens inside the toggle and is modal; wxTEST_DIALOG answers it,
                 // or the step would wait for a user.
                 wxTEST_DIALOG(WizardTest::toggleCheckBox(listOf(wizard)->rowCheckBox(3), true),
                               WizardTest::ExpectMessageWindow(wxYES, shown));
                 EXPECT_EQ(shown.text, "Warn RepairRestore");
                 clickOn(wizard.next());
             },
             [&](KIVWizard& wizard) {
                 auto* page = dynamic_cast<KIVWizardPageBackupRestore*>(wizard.currentPage());
                 ASSERT_NE(page, nullptr);
                 EXPECT_FALSE(wizard.next()->IsEnabled());
                 WizardTest::ShownFileDialog shown;
                 wxTEST_DIALOG(press(page->browse()),
                               WizardTest::ExpectFileDialog(wxString::FromUTF8(image), wxID_OK, shown));
             },
             [](KIVWizard& wizard) {
                 EXPECT_TRUE(wizard.next()->IsEnabled()) << "a file is chosen";
                 clickOn(wizard.next());
             },
             [&](KIVWizard& wizard) {
                 EXPECT_EQ(wizard.currentPageIndex(), 4);
                 auto* page = dynamic_cast<KIVWizardPageBackupRestore*>(wizard.currentPage());
                 ASSERT_NE(page, nullptr);
                 EXPECT_EQ(page->fileNameField()->GetValue(), wxString::FromUTF8(image));
                 EXPECT_TRUE(wizard.showsFinish());
                 EXPECT_TRUE(wizard.next()->IsEnabled()) << "Finish at once";
                 clickOn(wizard.next());
             }});
    EXPECT_EQ(queuedKinds(host.controller()), (std::vector<int>{12, 15}));
}

// The negative block count makes Finish refuse. The value 77 and the pointer comparison show that
// the refusal kept the same operation object, not a new one with default values.
TEST(KIVWizard, ARefusedFinishKeepsTheDialogAndEveryEdit)
{
    PageHost host;
    WizardRun run(host);
    WizardControllerBenchmark controller(host.controller().findDevice(PageHost::diskId));
    // Slot 0 starts ticked, so its operation exists before the wizard is shown. The pointer is
    // used up to the accepted Finish and not after it, since Finish empties the slot.
    auto* first = dynamic_cast<Operations::OperationPatternIO*>(controller.getOperation(0));
    first->blocksPerOperation = -1;
    first->maxMB = 77;
    run.run(controller,
            {[](KIVWizard& wizard) {
                 // With slots 1 and 2 unticked, page 1 is the last page and shows Finish.
                 for (const int row : {1, 2})
                     WizardTest::toggleCheckBox(listOf(wizard)->rowCheckBox(row), false);
                 clickOn(wizard.next());
             },
             [&](KIVWizard& wizard) {
                 EXPECT_TRUE(wizard.showsFinish());
                 WizardTest::ShownMessage shown;
                 wxTEST_DIALOG(press(wizard.next()), WizardTest::ExpectMessageWindow(wxOK, shown));
                 EXPECT_EQ(shown.text, "BlocksPerOperation BenchmarkSequentialRead /dev/r&d");
                 EXPECT_EQ(shown.caption, "Cannot go on");
                 EXPECT_TRUE(wizard.IsModal());
                 EXPECT_EQ(wizard.currentPageIndex(), 1);
                 EXPECT_TRUE(queuedKinds(host.controller()).empty());
                 EXPECT_EQ(controller.getOperation(0), first) << "the operation and its edits stay";
                 EXPECT_EQ(first->maxMB, 77);
                 first->blocksPerOperation = 16;
             },
             [](KIVWizard& wizard) { clickOn(wizard.next()); }});
    EXPECT_EQ(queuedKinds(host.controller()), (std::vector<int>{6}));
}

TEST(KIVWizard, MissingButtonGroupsAndLogosLetNoExceptionEscape)
{
    PageHost host(true, false);
    WizardRun run(host);
    std::unique_ptr<WizardControllerBenchmark> controller;
    ASSERT_NO_THROW(controller = std::make_unique<WizardControllerBenchmark>(
                        host.controller().findDevice(PageHost::diskId)));
    EXPECT_NO_THROW(run.run(*controller, {[](KIVWizard& wizard) {
                                              EXPECT_FALSE(wizard.logoBitmap()->GetBitmap().IsOk());
                                              EXPECT_EQ(wizard.cancelCaption()->GetLabelText(), "Cancel");
                                              // press needs no size or place of the button on
                                              // screen, so closing the wizard does not depend on
                                              // its graphic.
                                              press(wizard.cancel());
                                          }}));
    EXPECT_TRUE(queuedKinds(host.controller()).empty());
}

// The factory uses the default constructor, so there are no child windows yet when the two
// notifications arrive, and the handlers must cope with that. The object is deleted while the
// host's controller still exists.
TEST(KIVWizard, ClassFactoryMakesOneThatOutlivesANotification)
{
    PageHost host;
    wxObject* made = wxCreateDynamicObject("KIVWizard");
    EXPECT_NE(dynamic_cast<KIVWizard*>(made), nullptr);
    // It listens from its construction on, before it has windows.
    host.controller().notifyEventHandlers(&Application::ControllerEventHandler::onTranslationChanged);
    host.controller().notifyEventHandlers(&Application::ControllerEventHandler::onOEMLoaded);
    delete made;
}

} // namespace
