// The dialogs the main window opens, over the built content (the dialogs
// read OEM values that the main window's own test data leaves out).

#include "app/gui/KIVOptions.h"
#include "app/gui/WindowAbout.h"
#include "app/wizard/KIVWizard.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// These tests open the main window's dialogs by sending its buttons a click event, and check what
// the window, its device list and its operation list look like afterwards. The click handler stays
// inside the modal loop until the dialog ends, so a test first queues its steps with CallAfter and
// only then sends the click; those steps run in the dialog's loop and must end it. Results travel
// back through captured locals, which are read once the click returns. The fixture starts each
// test with one scripted disk and a device list already built once, so rescans() counts from 1.
class MainWindowDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FRun = std::make_unique<MainTest::ProgramSandbox>(
            MainTest::builtContent({KIV_CONTENT_DIR}), [](AppTest::ScriptedDeviceManager& devices) {
                // Row 0 of the device grid, which the wizard tests select before they press a
                // wizard button.
                AppTest::ScriptedPhysicalDevice& disk = devices.addDisk("PD:/devices/a");
                disk.model = "Alpha";
                // The disk gets a size of 131,072 blocks besides its model.
                disk.common.blockCount = 64 * 2048;
            });
        // The first rebuild has to be over before a test starts, or the counts of 1 and 2 rescans
        // below would not hold.
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
    }

    std::unique_ptr<MainTest::ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
};

} // namespace

namespace
{

// Ending the options marks the list even on Cancel, but the rebuild itself waits for idle time:
// right after the click the mark is set and the count is still the 1 from SetUp. Serving the mark
// brings it to 2.
TEST_F(MainWindowDialogs, OptionsClosedWithCancelStillRebuildTheListOnce)
{
    TestSupport::AllowModalDialogs allow;
    bool shown = false;
    // Queued before the click, because ProcessEvent does not return while the dialog is open.
    FFrame->CallAfter([&] {
        TestSupport::runEventLoopUntil([] { return MainTest::openDialog<KIVOptions>() != nullptr; }, 30000);
        // Looked up again because the wait may have timed out; shown then stays false and the test
        // fails at its check.
        if (KIVOptions* options = MainTest::openDialog<KIVOptions>())
        {
            shown = options->GetId() == KIVOptions::dialogId && options->GetParent() == FFrame;
            options->EndModal(wxID_CANCEL);
        }
    });
    wxWakeUpIdle();
    wxCommandEvent click(wxEVT_BUTTON, KIVMain::optionsButtonId);
    FFrame->button(mbOptions)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(FFrame->isDeviceListChanged());
    EXPECT_EQ((*FRun)->rescans(), 1);
    ASSERT_TRUE((*FRun)->waitForDeviceList());
    // Another 100 ms of events would let a second, unwanted rebuild show up as a count of 3.
    TestSupport::runEventLoopFor(100);
    EXPECT_EQ((*FRun)->rescans(), 2);
}

// Where the top bar and each of its buttons sit in the frame, first the bar.
std::vector<wxRect> topBarLayout(const KIVMain& frame)
{
    // The bar's rectangle is relative to its own parent, while the button rectangles below are
    // converted to the frame's client area.
    std::vector<wxRect> rects{frame.buttonGroup(mbOptions)->GetParent()->GetRect()};
    for (const EMainButton button :
         {mbOptions, mbDiagnostics, mbBenchmark, mbRepair, mbReport, mbRescan, mbHelp, mbAbout, mbExit})
    {
        wxRect rect = frame.button(button)->GetScreenRect();
        // Screen positions are turned into client positions, so a frame that moves on the screen
        // as a whole does not count as a changed layout.
        rect.SetPosition(frame.ScreenToClient(rect.GetPosition()));
        rects.push_back(rect);
    }
    return rects;
}

std::string describe(const std::vector<wxRect>& rects)
{
    // Layouts are compared as text so that a failure prints every rectangle: a bar at the origin,
    // 720 wide and 70 high, becomes "(0,0 720x70) ".
    std::string text;
    for (const wxRect& rect : rects)
        text += wxString::Format("(%d,%d %dx%d) ", rect.x, rect.y, rect.width, rect.height).utf8_string();
    return text;
}

// Every way the options dialog ends, with nothing changed or with the
// language chosen again and a show box ticked, leaves the main window's bar
// as it was: Exit at the right edge, the bar as wide as the frame.
TEST_F(MainWindowDialogs, ClosingTheOptionsInAnyWayLeavesTheTopBarAsItWas)
{
    // Makes both changes in an open dialog. A failed ASSERT in here leaves only this lambda, so
    // the caller still goes on to close the dialog.
    const auto choose = [](KIVOptions& options) {
        auto* choice = dynamic_cast<wxChoice*>(options.FindWindow(KIVOptions::languageChoiceId));
        ASSERT_NE(choice, nullptr);
        ASSERT_GT(choice->GetCount(), 0u);
        // SetSelection sends no event in wxWidgets, so the choice event is built and sent by hand
        // for the dialog to notice it.
        choice->SetSelection(0);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(0);
        choice->ProcessWindowEvent(event);
        auto* logical = dynamic_cast<wxCheckBox*>(options.FindWindow(KIVOptions::showLogicalBoxId));
        ASSERT_NE(logical, nullptr);
        // The box is flipped rather than set, so this is a real change whatever value an earlier
        // way left stored with OK.
        MainTest::tick(logical, !logical->GetValue());
    };
    // Each way is tried both on an untouched dialog and after choose(), all six in the same
    // running program, one after another.
    const struct
    {
        const char* way;
        std::function<void(KIVOptions&)> close;
    } ways[] = {
        {"Cancel", [](KIVOptions& options) { MainTest::press(options.FindWindow(KIVOptions::cancelButtonId)); }},
        {"OK unchanged", [](KIVOptions& options) { MainTest::press(options.FindWindow(KIVOptions::okButtonId)); }},
        {"OK after changes",
         [&](KIVOptions& options) {
             choose(options);
             MainTest::press(options.FindWindow(KIVOptions::okButtonId));
         }},
        {"Cancel after changes",
         [&](KIVOptions& options) {
             choose(options);
             MainTest::press(options.FindWindow(KIVOptions::cancelButtonId));
         }},
        {"window closed", [](KIVOptions& options) { options.Close(); }},
        {"window closed after changes",
         [&](KIVOptions& options) {
             choose(options);
             options.Close();
         }},
    };

    // The layout is measured only once the frame has its final place; an earlier measurement would
    // make every later comparison fail.
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(FFrame));
    const std::vector<wxRect> before = topBarLayout(*FFrame);
    const wxRect bar = before.front();
    EXPECT_EQ(bar.x, 0);
    EXPECT_EQ(bar.width, FFrame->GetClientSize().x);
    const wxRect exit = before.back();
    // Exit may keep some margin, but less than one button group's width: with the bar's right edge
    // at 719 and a group 64 wide, the button has to end beyond 655.
    EXPECT_GT(exit.GetRight(), bar.GetRight() - FFrame->buttonGroup(mbExit)->GetSize().x)
        << "Exit sits at the right edge: " << describe(before);
    ASSERT_EQ(describe(topBarLayout(*FFrame)), describe(before)) << "the bar keeps still";

    TestSupport::AllowModalDialogs allow;
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.way);
        bool closed = false;
        // The captured locals and the current way stay alive for this call, because the click
        // further down returns only after the dialog has ended.
        FFrame->CallAfter([&] {
            KIVOptions* options = nullptr;
            if (!TestSupport::runEventLoopUntil([&] { return (options = MainTest::openDialog<KIVOptions>()) != nullptr; },
                                                30000))
                return;
            TestSupport::runEventLoopFor(100);
            way.close(*options);
            // Read straight after the close, so the dialog must be gone by the time the press or
            // Close() returns.
            closed = MainTest::openDialog<KIVOptions>() == nullptr;
            // A dialog that ignored its way of closing is ended here; otherwise the click would
            // never return and the test would hang instead of failing.
            if (KIVOptions* left = MainTest::openDialog<KIVOptions>())
                left->EndModal(wxID_CANCEL);
        });
        wxWakeUpIdle();
        wxCommandEvent click(wxEVT_BUTTON, KIVMain::optionsButtonId);
        FFrame->button(mbOptions)->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(closed);
        // The bar may settle only after some events, so the layout is polled for up to 30 seconds
        // before it is compared for good.
        EXPECT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return describe(topBarLayout(*FFrame)) == describe(before); }, 30000));
        const std::string after = describe(topBarLayout(*FFrame));
        EXPECT_EQ(after, describe(before));
        // The next way starts from the bar as it was.
        if (after != describe(before))
        {
            FFrame->Layout();
            TestSupport::runEventLoopFor(100);
        }
    }
}

// A long debug log path once made the options 1,192 pixels wide, wider than
// the main window, and still cut the file name off at the field's end: the
// dialog stays within the main window's width, the field shows the path cut
// in its middle with its file name whole, the whole path is its tool tip,
// and OK keeps the whole path.
TEST_F(MainWindowDialogs, OptionsWithALongLogPathStayWithinTheMainWindow)
{
    // The path is 339 characters long: 5 for the start, 300 letters, 18 for the folder and 16 for
    // the file name with its space.
    const std::string path = "/srv/" + std::string(300, 'p') + "/logs of the week/kivapx debug.log";
    (*FRun)->controller().setDebugLogFile(path);
    TestSupport::AllowModalDialogs allow;
    // Copies of what the dialog showed, since its controls are not to be touched after it ends.
    // The rectangle stays empty if the dialog never opened, which is what the first assertion
    // after the click looks for.
    wxRect options;
    wxString shown, tip;
    int textWidth = 0, fieldWidth = 0;
    FFrame->CallAfter([&] {
        KIVOptions* dialog = nullptr;
        if (!TestSupport::runEventLoopUntil([&] { return (dialog = MainTest::openDialog<KIVOptions>()) != nullptr; },
                                            30000))
            return;
        TestSupport::waitUntilPlaced(dialog);
        options = dialog->GetRect();
        auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(KIVOptions::logFileFieldId));
        shown = field->GetValue();
        tip = field->GetToolTipText();
        // The text's extent is turned into the size a control needs to show it, borders included,
        // so it can be compared with the field's full width.
        textWidth = field->GetSizeFromTextSize(field->GetTextExtent(shown).x).x;
        fieldWidth = field->GetSize().x;
        MainTest::press(dialog->FindWindow(KIVOptions::okButtonId));
    });
    wxWakeUpIdle();
    wxCommandEvent click(wxEVT_BUTTON, KIVMain::optionsButtonId);
    FFrame->button(mbOptions)->GetEventHandler()->ProcessEvent(click);
    ASSERT_FALSE(options.IsEmpty()) << "the options did not open";
    EXPECT_LE(options.width, FFrame->GetSize().x);
    // The start, the end and the mark between them are checked apart, because the number of
    // letters kept depends on the width of the field.
    EXPECT_TRUE(shown.StartsWith("/srv/ppp")) << shown;
    EXPECT_TRUE(shown.EndsWith("/logs of the week/kivapx debug.log")) << shown;
    EXPECT_TRUE(shown.Contains(wxString::FromUTF8("\xE2\x80\xA6"))) << shown;
    EXPECT_LE(textWidth, fieldWidth) << "the text shown fits the field: " << shown;
    EXPECT_EQ(tip.utf8_string(), path);
    // The field held the shortened text when OK was pressed, so this fails if OK ever stores the
    // field's value as the path.
    EXPECT_EQ((*FRun)->controller().getDebugLogFile(), path);
}

// Unlike the options, closing the About dialog must not mark the device list, so no rescan
// follows.
TEST_F(MainWindowDialogs, AboutLeavesTheListAlone)
{
    TestSupport::AllowModalDialogs allow;
    bool shown = false;
    FFrame->CallAfter([&] {
        TestSupport::runEventLoopUntil([] { return MainTest::openDialog<WindowAbout>() != nullptr; }, 30000);
        if (WindowAbout* about = MainTest::openDialog<WindowAbout>())
        {
            shown = about->GetId() == WindowAbout::dialogId;
            about->EndModal(wxID_OK);
        }
    });
    wxWakeUpIdle();
    wxCommandEvent click(wxEVT_BUTTON, KIVMain::aboutButtonId);
    FFrame->button(mbAbout)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(FFrame->isDeviceListChanged());
}

} // namespace

namespace
{

// Runs the wizard of the button: the list page's boxes set one after
// another as given (row, value), then Next until Finish.
void runWizard(KIVMain& frame, EMainButton button, const std::vector<std::pair<size_t, bool>>& ticks,
               int& queuedRows)
{
    // Set only by the last step, so it tells a finished wizard from one that stopped at a failed
    // check.
    bool done = false;
    // The steps are a lambda of their own because a failed ASSERT returns from the function it
    // stands in: it ends the steps, and the code that called them can still clean up.
    const auto steps = [&] {
        KIVWizard* wizard = nullptr;
        ASSERT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return (wizard = MainTest::openDialog<KIVWizard>()) != nullptr; }, 10000));
        KIVWizardPageOperationList* list = nullptr;
        // The wizard may show another page first; the cast stays null until the current page is
        // the operation list.
        ASSERT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return (list = dynamic_cast<KIVWizardPageOperationList*>(wizard->currentPage())) != nullptr; },
            30000));
        // Applied strictly in order, so the same row may appear twice, as in unticking a box and
        // ticking it again.
        for (const auto& [row, value] : ticks)
            MainTest::tick(list->rowCheckBox(row), value);
        // At most ten presses of Next, so a wizard that never reaches Finish fails the check after
        // the loop instead of running on.
        for (int page = 0; page < 10 && !wizard->showsFinish(); ++page)
        {
            const int index = wizard->currentPageIndex();
            MainTest::press(wizard->next());
            // The page number has to change before the next press; pressing again while the old
            // page is still shown could skip a page or count one twice.
            ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return wizard->currentPageIndex() != index; }, 30000));
        }
        ASSERT_TRUE(wizard->showsFinish());
        // The same button serves as Finish on the last page, so this press queues the operations
        // and ends the wizard.
        MainTest::press(wizard->next());
        done = true;
    };
    frame.CallAfter([&] {
        steps();
        // A failed step must not leave the wizard waiting for a user.
        if (KIVWizard* left = MainTest::openDialog<KIVWizard>(); left != nullptr && !done)
            left->EndModal(wxID_CANCEL);
    });
    wxWakeUpIdle();
    // The event carries the button's own id, so this works for whichever wizard button is passed
    // in.
    wxCommandEvent click(wxEVT_BUTTON, frame.button(button)->GetId());
    frame.button(button)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(done);
    // This is the total number of rows in the list, not just those this wizard added.
    queuedRows = frame.operationGrid()->GetNumberRows();
}

// Reads the first column from top to bottom; the texts can be compared directly with the order in
// which the recorder saw operations start.
std::vector<std::string> operationRows(const KIVMain& frame)
{
    std::vector<std::string> ids;
    for (int row = 0; row < frame.operationGrid()->GetNumberRows(); ++row)
        ids.push_back(frame.operationGrid()->GetCellValue(row, 0).utf8_string());
    return ids;
}

// The order of the rows is a promise about the order of the run: what two wizards queued must
// survive an OEM reload unchanged and then start from top to bottom.
TEST_F(MainWindowDialogs, RowsFollowTheStartOrderAfterTwoWizardsAndAnOEMReload)
{
    TestSupport::AllowModalDialogs allow;
    FFrame->selectDeviceRow(0);
    int rows = 0;
    // The random read unticked and ticked again: the three reads queued.
    runWizard(*FFrame, mbBenchmark, {{1, false}, {1, true}}, rows);
    EXPECT_EQ(rows, 3);
    // Row 0 is left out and row 2 is unticked and ticked again, so two operations join the three
    // already there: 3 + 2 = 5.
    runWizard(*FFrame, mbBenchmark, {{0, false}, {2, false}, {2, true}}, rows);
    EXPECT_EQ(rows, 5);
    const std::vector<std::string> queued = operationRows(*FFrame);
    (*FRun)->controller().onOEMLoaded();
    EXPECT_EQ(operationRows(*FFrame), queued);

    OperationTests::StartRecorder order;
    Operations::OperationManager& manager = (*FRun)->controller().getOperationManager();
    // The manager is given the address of a local, so the recorder has to be removed again before
    // the test ends.
    manager.addListener(&order);
    wxCommandEvent start(wxEVT_BUTTON, KIVMain::startButtonId);
    FFrame->button(mbStart)->GetEventHandler()->ProcessEvent(start);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager.isRunning(); }, 30000));
    manager.removeListener(&order);
    EXPECT_EQ(order.started, queued);
    // Finished operations keep their rows and places; the run does not empty or sort the list.
    EXPECT_EQ(operationRows(*FFrame), queued);
}

// Wizards queue rows until the list holds more than it shows: after each,
// the first row it queued is in view, however far below the fold it lies.
TEST_F(MainWindowDialogs, TheListShowsTheFirstOfTheRowsAWizardJustQueued)
{
    TestSupport::AllowModalDialogs allow;
    FFrame->selectDeviceRow(0);
    const wxGrid& grid = *FFrame->operationGrid();
    bool overflowed = false;
    // Stops at the first round that pushes row 0 out of view; twelve rounds without that fail the
    // last check, since the scrolling would never have been put to the test.
    for (int round = 0; round < 12 && !overflowed; ++round)
    {
        // Rows count from 0, so the old number of rows is the index of the first new one: with 3
        // rows queued, the next wizard's first row is row 3.
        const int before = grid.GetNumberRows();
        int rows = 0;
        // No boxes are touched, so the wizard queues what its list page ticks by default.
        runWizard(*FFrame, mbBenchmark, {}, rows);
        ASSERT_GT(rows, before);
        EXPECT_TRUE(MainTest::rowShown(grid, before)) << "round " << round << ": row " << before << " of " << rows;
        overflowed = !MainTest::rowShown(grid, 0);
    }
    EXPECT_TRUE(overflowed) << "the list never held more rows than it shows";
}

// The handlers themselves must refuse to work without a device, and not rely on the buttons being
// disabled.
TEST_F(MainWindowDialogs, AWizardButtonWithoutASelectedDeviceOpensNothing)
{
    ASSERT_EQ(FFrame->getSelectedDeviceIdentifier(), "");
    // Any dialog shown here fails the test through the unexpected-dialog hook.
    wxCommandEvent click(wxEVT_BUTTON, KIVMain::repairButtonId);
    // Called directly, past the buttons, so their enabled state plays no part.
    FFrame->OnButtonrepairClick(click);
    FFrame->OnButtondiagnosticsClick(click);
    EXPECT_EQ((*FRun)->controller().getOperationManager().getOperationCount(), 0);
}

} // namespace
