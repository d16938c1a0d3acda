/*
 * Builds the benchmark and diagnostic settings pages inside a test frame, drives their controls
 * with simulated input and compares the fields of the bound operation with what the page shows. A
 * page gets a pointer to an operation through setOperation, which fills the controls and labels;
 * from then on a user's change goes from the control into the operation and back out to the label.
 * The operation outlives the page, so a second page built on it shows what the first one stored.
 * Values that a control cannot show must stay untouched in the operation until the user changes
 * that control.
 */
#include "app/Operation/PatternOperations.h"
#include "app/wizard/KIVWizardPageConfigureBenchmark.h"
#include "app/wizard/KIVWizardPageConfigureDiagnostic.h"
#include "app/wizard/WizardPatternFamily.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/gui/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

namespace
{

using WizardTest::PageHost;

// The page becomes a child of the host's frame, which owns it, so callers use Destroy only when
// they want it gone before the host. The page keeps working on the caller's operation, so that
// operation has to live as long as the page is in use. The operation is set before the page is
// shown.
KIVWizardPageConfigureBenchmark* benchmarkPage(PageHost& host, Operations::OperationPatternIO& op)
{
    auto* page = new KIVWizardPageConfigureBenchmark(host.frame(), KIVWizardPageConfigureBenchmark::pageId,
                                                     wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
    page->setOperation(&op);
    host.show(page);
    return page;
}

// Works in the same order and under the same ownership as benchmarkPage, for the diagnostic page.
KIVWizardPageConfigureDiagnostic* diagnosticPage(PageHost& host, Operations::OperationPatternIO& op)
{
    auto* page = new KIVWizardPageConfigureDiagnostic(host.frame(), KIVWizardPageConfigureDiagnostic::pageId,
                                                      wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
    page->setOperation(&op);
    host.show(page);
    return page;
}

using WizardTest::moveSlider;

TEST(BenchmarkPage, StartPositionsSurviveANewPage)
{
    PageHost host;
    Operations::OperationBenchmarkSequentialRead op(PageHost::diskId);
    // Goes through each slider position because the value makes a round trip through a float. For
    // example 29 is stored as 0.29f, which is slightly below 0.29; multiplied by 100 in double
    // precision and cut off, it would come back as 28.
    for (int percent = 0; percent <= 99; ++percent)
    {
        KIVWizardPageConfigureBenchmark* first = benchmarkPage(host, op);
        moveSlider(first->startPos(), percent);
        EXPECT_EQ(op.startPosition, static_cast<float>(percent) / 100.0f);
        // The first page is gone before the second is made, so the operation alone can carry the
        // value across.
        first->Destroy();
        auto* again = new KIVWizardPageConfigureBenchmark(host.frame(), KIVWizardPageConfigureBenchmark::pageId,
                                                          wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
        // This page is not passed to the host's show, so the checks below also prove that
        // setOperation by itself fills the slider and its label.
        again->setOperation(&op);
        EXPECT_EQ(again->startPos()->GetValue(), percent);
        EXPECT_EQ(again->startPosText()->GetLabelText(), wxString::Format("Start %d", percent));
        again->Destroy();
    }
}

struct BlocksCase
{
    int32_t blocks;
    // The item shown; empty for none.
    const char* shown;
};

TEST(BenchmarkPage, BlocksChoiceShowsOnlyOfferedValuesAndKeepsTheOthers)
{
    PageHost host;
    const BlocksCase cases[] = {{1, "1"}, {32, "32"}, {1024, "1024"}, {3, ""}, {100, ""}, {-1, ""}};
    for (const BlocksCase& each : cases)
    {
        Operations::OperationBenchmarkRandomRead op(PageHost::diskId);
        op.blocksPerOperation = each.blocks;
        KIVWizardPageConfigureBenchmark* page = benchmarkPage(host, op);
        // The entries are the powers of two from 1 to 1024, so index n stands for 2 to the power
        // n: the picks in these tests take index 3 for 8, 5 for 32 and 10 for 1024.
        EXPECT_EQ(page->blocks()->GetCount(), 11u);
        EXPECT_EQ(page->blocks()->GetStringSelection(), each.shown) << each.blocks;
        // Filling the page must not write back. The label still tells the stored number, for
        // example "Blocks 3", while the choice shows nothing.
        EXPECT_EQ(op.blocksPerOperation, each.blocks);
        EXPECT_EQ(page->blocksText()->GetLabelText(), wxString::Format("Blocks %d", each.blocks));
        // With nothing shown, any pick is a change and stores.
        WizardTest::pickChoice(page->blocks(), 5);
        // In the round that starts with 32 this holds whether or not the pick raised an event,
        // because the field had that value already. The rounds with 3, 100 and -1 are the ones
        // that prove a pick from an empty choice is stored.
        EXPECT_EQ(op.blocksPerOperation, 32) << each.blocks;
        EXPECT_EQ(page->blocksText()->GetLabelText(), "Blocks 32");
        page->Destroy();
    }
}

TEST(BenchmarkPage, SlidersShowOutOfRangeValuesAtTheirEndsAndKeepThem)
{
    PageHost host;
    Operations::OperationBenchmarkSequentialRead op(PageHost::diskId);
    op.maxMB = 6000;
    op.maxSeconds = 500;
    // As a percentage this is 100, one more than the slider's last position.
    op.startPosition = 1.0f;
    KIVWizardPageConfigureBenchmark* page = benchmarkPage(host, op);
    // Each slider is limited to its own end: 6000 becomes 5000 and 500 becomes 120. The limited
    // number is for display and must not reach the operation, or just opening the page would
    // change the settings.
    EXPECT_EQ(page->maxData()->GetValue(), 5000);
    EXPECT_EQ(page->maxTime()->GetValue(), 120);
    EXPECT_EQ(page->startPos()->GetValue(), 99) << "the start slider stops at 99";
    EXPECT_EQ(op.maxMB, 6000);
    EXPECT_EQ(page->maxDataText()->GetLabelText(), "Data 6000") << "the label tells the real value";
    EXPECT_EQ(page->maxTimeText()->GetLabelText(), "Time 500");
    // A resize refreshes the texts and still keeps the value.
    host.frame()->SetClientSize(300, 300);
    TestSupport::runEventLoopFor(50);
    EXPECT_EQ(op.maxMB, 6000);
    // A move by the user does replace the stored value, even one that was beyond the slider's
    // range.
    moveSlider(page->maxData(), 4000);
    EXPECT_EQ(op.maxMB, 4000);
    EXPECT_EQ(page->maxDataText()->GetLabelText(), "Data 4000");
}

TEST(BenchmarkPage, EveryControlWritesItsFieldAndTheLabelsFollow)
{
    PageHost host;
    Operations::OperationBenchmarkSequentialWrite op(PageHost::diskId);
    op.blocksPerOperation = 8;
    op.maxSeconds = 30;
    op.maxMB = 200;
    op.startPosition = 0.5f;
    KIVWizardPageConfigureBenchmark* page = benchmarkPage(host, op);
    // The ampersand in the device name is deliberate test data. wxWidgets takes a single & in a
    // label as a mnemonic mark and GetLabelText removes it, so the name comes back whole only if
    // the page escaped it.
    EXPECT_EQ(page->header()->GetLabelText(), "Header /dev/r&d BenchmarkSequentialWrite");
    EXPECT_EQ(page->blocks()->GetStringSelection(), "8");
    EXPECT_EQ(page->maxTime()->GetValue(), 30);
    EXPECT_EQ(page->maxData()->GetValue(), 200);
    EXPECT_EQ(page->startPos()->GetValue(), 50);

    // A key on the focused slider, as the user presses it.
    wxUIActionSimulator simulator;
    const wxRect rect = page->maxTime()->GetScreenRect();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    page->maxTime()->SetFocus();
    // Lets the focus change take effect before the key is sent, since the key goes to whichever
    // window has the focus.
    TestSupport::runEventLoopFor(50);
    simulator.Char(WXK_RIGHT);
    // Waits for any change rather than for 31, so a wrong step size shows up in the next check
    // with its actual value instead of as a long wait.
    TestSupport::runEventLoopUntil([&] { return op.maxSeconds != 30; }, 30000);
    EXPECT_EQ(op.maxSeconds, 31);
    EXPECT_EQ(page->maxTimeText()->GetLabelText(), "Time 31");

    WizardTest::pickChoice(page->blocks(), 10);
    moveSlider(page->maxData(), 1234);
    moveSlider(page->startPos(), 53);
    EXPECT_EQ(op.blocksPerOperation, 1024);
    EXPECT_EQ(op.maxMB, 1234);
    // Exact comparison works here: 53 and 100 are exact as floats, and their correctly rounded
    // quotient is the same float as the literal 0.53f.
    EXPECT_EQ(op.startPosition, 0.53f);
    EXPECT_EQ(page->blocksText()->GetLabelText(), "Blocks 1024");
    EXPECT_EQ(page->maxDataText()->GetLabelText(), "Data 1234");
    EXPECT_EQ(page->startPosText()->GetLabelText(), "Start 53");
}

// The random kinds always start at block 0: their page offers no start
// position, and the rows left close up above the footer.
TEST(BenchmarkPage, OnlyTheKindsThatUseTheStartPositionShowItsSlider)
{
    PageHost host;
    const std::pair<Operations::OperationKind, bool> cases[] = {
        {Operations::okBenchmarkSequentialRead, true},   {Operations::okBenchmarkRandomRead, false},
        {Operations::okBenchmarkButterflyRead, true},    {Operations::okBenchmarkSequentialWrite, true},
        {Operations::okBenchmarkRandomWrite, false},     {Operations::okBenchmarkButterflyWrite, true}};
    for (const auto& [kind, shown] : cases)
    {
        // The operation lives for one round of the loop, so the page that points to it is
        // destroyed at the end of the same round.
        const std::unique_ptr<Operations::OperationPatternIO> op(
            Wizard::makePatternOperation(kind, host.controller().findDevice(PageHost::diskId)));
        ASSERT_NE(op, nullptr);
        op->startPosition = 0.5f;
        KIVWizardPageConfigureBenchmark* page = benchmarkPage(host, *op);
        const char* name = Operations::operationKindName(kind);
        EXPECT_EQ(page->startPos()->IsShown(), shown) << name;
        EXPECT_EQ(page->startPosText()->IsShown(), shown) << name;
        // IsShown tells the window's own flag alone; IsShownOnScreen also needs its parents to be
        // visible, which proves that the page really is on display.
        EXPECT_EQ(page->startPos()->IsShownOnScreen(), shown) << name;
        // The last row shown ends above the footer, and no row overlaps.
        wxWindow* last = shown ? static_cast<wxWindow*>(page->startPos()) : page->maxData();
        // GetBottom gives the last pixel row inside the rectangle, so the strict comparisons allow
        // two rows to touch but not to share a pixel.
        const int lastBottom = last->GetScreenRect().GetBottom();
        EXPECT_LT(lastBottom, page->footer()->GetScreenRect().GetTop()) << name;
        EXPECT_LT(page->maxTime()->GetScreenRect().GetBottom(), page->maxData()->GetScreenRect().GetTop()) << name;
        if (shown)
        {
            EXPECT_LT(page->maxData()->GetScreenRect().GetBottom(), page->startPos()->GetScreenRect().GetTop())
                << name;
            moveSlider(page->startPos(), 20);
            EXPECT_EQ(op->startPosition, 0.2f) << name;
        }
        // Without a slider nothing may alter the field, so the 0.5 set above remains for the
        // random kinds, while the others hold the 0.2 from the move to 20.
        EXPECT_EQ(op->startPosition, shown ? 0.2f : 0.5f) << name << ": the hidden value stays";
        page->Destroy();
    }
}

TEST(BenchmarkPage, WithoutADeviceThePlaceholdersStayAndTheControlsStillWrite)
{
    PageHost host;
    // The host has no device with this identifier, so the page has no name to put into its texts.
    Operations::OperationBenchmarkSequentialRead op("/dev/gone");
    KIVWizardPageConfigureBenchmark* page = benchmarkPage(host, op);
    EXPECT_EQ(page->header()->GetLabel(), "LabelHeader");
    EXPECT_EQ(page->footer()->GetLabel(), "LabelFooter");
    EXPECT_EQ(page->blocksText()->GetLabel(), "LabelBlocksPrefix");
    WizardTest::pickChoice(page->blocks(), 3);
    moveSlider(page->maxTime(), 77);
    EXPECT_EQ(op.blocksPerOperation, 8);
    EXPECT_EQ(op.maxSeconds, 77);
    // The label keeps its placeholder even after its slider has moved, although the 77 did reach
    // the operation.
    EXPECT_EQ(page->maxTimeText()->GetLabel(), "LabelMaxTimePrefix");
}

TEST(DiagnosticPage, PickedBlocksAreStoredAndShownOnTheNextVisit)
{
    PageHost host;
    Operations::OperationDiagnosticButterflyRead op(PageHost::volumeId);
    op.blocksPerOperation = 1;
    KIVWizardPageConfigureDiagnostic* page = diagnosticPage(host, op);
    EXPECT_EQ(page->blocks()->GetStringSelection(), "1");
    EXPECT_EQ(page->header()->GetLabelText(), "Header /dev/r&d1 DiagnosticButterflyRead");
    WizardTest::pickChoice(page->blocks(), 8);
    EXPECT_EQ(op.blocksPerOperation, 256);
    EXPECT_EQ(page->blocksText()->GetLabelText(), "Blocks 256");
    page->Destroy();
    page = diagnosticPage(host, op);
    EXPECT_EQ(page->blocks()->GetStringSelection(), "256");

    // Changed behind the back of the page still open, so that the next page meets a value outside
    // the list.
    op.blocksPerOperation = 100;
    page->Destroy();
    page = diagnosticPage(host, op);
    EXPECT_EQ(page->blocks()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(op.blocksPerOperation, 100);
}

TEST(DiagnosticPage, WithoutADeviceTheStaticTextPlaceholdersStay)
{
    PageHost host;
    Operations::OperationDiagnosticSequentialRead op("/dev/gone");
    KIVWizardPageConfigureDiagnostic* page = diagnosticPage(host, op);
    EXPECT_EQ(page->header()->GetLabel(), "Static text");
    EXPECT_EQ(page->footer()->GetLabel(), "Static text");
    WizardTest::pickChoice(page->blocks(), 2);
    // Index 2 is the third power of two, counted from 1: 1, 2, 4.
    EXPECT_EQ(op.blocksPerOperation, 4);
}

// The simulator picks an item with the keys Home and Down on the focused
// choice; each move to another item raises an event.
int pickWithKeys(wxChoice* choice, const wxString& item, const std::function<bool()>& done)
{
    int events = 0;
    auto count = [&events](wxCommandEvent& event) {
        ++events;
        // Without Skip the event would end here and handlers bound earlier or on a parent window
        // would not see it, so the page could not store the pick.
        event.Skip();
    };
    // The handler is kept in a named variable because Unbind has to be given the very same functor
    // to find it again.
    choice->Bind(wxEVT_CHOICE, count);
    wxUIActionSimulator simulator;
    const wxRect rect = choice->GetScreenRect();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    choice->SetFocus();
    TestSupport::runEventLoopFor(50);
    EXPECT_TRUE(simulator.Select(item));
    TestSupport::runEventLoopUntil(done, 30000);
    // Runs the loop a little longer after the condition is met, so that events still on their way
    // are counted too.
    TestSupport::runEventLoopFor(50);
    // The handler refers to the local counter, so it has to be removed before this function
    // returns and the counter is gone.
    choice->Unbind(wxEVT_CHOICE, count);
    return events;
}

// On GTK the choice raises no event when the item already shown is picked
// again: the reason a value the list does not offer shows no item rather
// than "32", which could then never be stored.
TEST(BlocksChoice, PickingTheShownItemAgainRaisesNoEventButAPickFromNothingStores)
{
    PageHost host;
    Operations::OperationDiagnosticSequentialRead op(PageHost::diskId);
    op.blocksPerOperation = 1;
    KIVWizardPageConfigureDiagnostic* page = diagnosticPage(host, op);
    // Home on the first item stays where it is.
    EXPECT_EQ(pickWithKeys(page->blocks(), "1", [] { return false; }), 0);
    // The condition passed above is never true, so the wait ran its full length and still no event
    // came.
    EXPECT_EQ(op.blocksPerOperation, 1);
    // From "1" to "64" the selection passes 2, 4, 8, 16 and 32, and each stop can raise an event.
    // The number is therefore checked only for being above zero.
    EXPECT_GT(pickWithKeys(page->blocks(), "64", [&] { return op.blocksPerOperation == 64; }), 0);
    EXPECT_EQ(op.blocksPerOperation, 64);
    page->Destroy();

    op.blocksPerOperation = 3;
    page = diagnosticPage(host, op);
    // From an empty choice Home alone reaches the first item, which makes exactly one change and
    // one event.
    EXPECT_EQ(pickWithKeys(page->blocks(), "1", [&] { return op.blocksPerOperation == 1; }), 1);
    EXPECT_EQ(op.blocksPerOperation, 1);
}

} // namespace
