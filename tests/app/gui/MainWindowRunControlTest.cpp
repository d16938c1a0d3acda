// Run control of the main window over scripted devices and operations the
// test makes: the button states of each run state, which failures stop a
// run, Cancel and Close during a run, and the operation rows' order.

#include "tests/app/gui/TestProgram.h"
#include "tests/app/gui/StubOperation.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/grid.h>

#include <chrono>
#include <map>
#include <memory>

namespace
{

using MainTest::ProgramSandbox;
using GuiTest::StubOperation;
using namespace Operations;

// SetUp scripts a disk of this name and queue() uses it by default, so operations queued without a
// device find one that exists.
constexpr const char* disk = "PD:/devices/a";

// The buttons in the order of EMainButton, '1' enabled.
std::string buttonStates(const KIVMain& frame)
{
    // Example: "00001110001" has positions 4, 5, 6 and 10 set, counted from 0, which means that
    // only Report, Help, About and Cancel can be pressed.
    std::string states;
    for (int button = 0; button < mbCount; ++button)
        states += frame.button(static_cast<EMainButton>(button))->IsEnabled() ? '1' : '0';
    return states;
}

// The order in which the manager announces starts.
class StartRecorder : public OperationManagerEventHandler
{
public:
    void onOperationAdded(Operation&) override {}
    void onOperationRemoved(Operation&) override {}
    void onOperationProgress(Operation& operation) override { ++progress[operation.getId()]; }
    // True is the answer that lets a run go on, so the recorder watches a run without asking for
    // its end.
    bool onOperationFinished(Operation&) override { return true; }
    bool onOperationStarted(Operation& operation) override
    {
        started.push_back(operation.getId());
        return true;
    }
    void onAllOperationsFinished() override { ++runsEnded; }

    std::vector<std::string> started;
    std::map<std::string, int> progress;
    int runsEnded = 0;
};

class RunControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script lists exactly one disk, so the device grid has row 0 to select and a test can
        // empty the list by hiding physical devices.
        FRun = std::make_unique<ProgramSandbox>(
            MainTest::programContent(MainTest::mainWindowOEM("RunControlTest"), MainTest::mainWindowTexts()),
            [](AppTest::ScriptedDeviceManager& devices) { devices.addDisk(disk).model = "Alpha"; });
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
        manager().addListener(&FRecorder);
    }
    void TearDown() override
    {
        // FRecorder is declared after FRun and so is destroyed before it. It has to leave the
        // manager here, or the manager would hold a dangling listener while the program is taken
        // down.
        if (applicationController != nullptr)
            manager().removeListener(&FRecorder);
    }

    OperationManager& manager() { return (*FRun)->controller().getOperationManager(); }

    // The defaults give a short run of 3 ticks of 30 ms. Tests pass -1 ticks for an operation that
    // lasts until it is cancelled, and a beginResult other than resOK for one that fails as it
    // begins.
    StubOperation* queue(OperationKind kind, int ticks = 3, int tickMs = 30,
                         ErrorCodes::EResult beginResult = ErrorCodes::resOK, const std::string& device = disk)
    {
        auto* operation = new StubOperation(kind, device, ticks, tickMs, beginResult);
        manager().add(operation);
        return operation;
    }

    void click(EMainButton button)
    {
        // A failed assertion returns from click() only, not from the test that called it, and the
        // event is then not sent.
        ASSERT_TRUE(FFrame->button(button)->IsEnabled()) << button;
        wxCommandEvent event(wxEVT_BUTTON, FFrame->button(button)->GetId());
        event.SetEventObject(FFrame->button(button));
        // ProcessEvent calls the handler directly, so the button's work in the window is done when
        // click() returns, without a turn of the event loop.
        FFrame->button(button)->GetEventHandler()->ProcessEvent(event);
    }

    bool waitForRunEnd(int timeoutMs = 60000)
    {
        // Gives false when the time runs out first, so callers assert on it. The event loop keeps
        // turning meanwhile, which lets the window handle what the run sends it.
        return TestSupport::runEventLoopUntil([this] { return !manager().isRunning(); }, timeoutMs);
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> ids;
        // Column 0 holds the operation's id, the same text StartRecorder stores, so rows and
        // starts can be compared directly.
        for (int row = 0; row < FFrame->operationGrid()->GetNumberRows(); ++row)
            ids.push_back(FFrame->operationGrid()->GetCellValue(row, 0).utf8_string());
        return ids;
    }

    std::unique_ptr<ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
    StartRecorder FRecorder;
};

// Options Diagnostics Benchmark Repair Report Help About Rescan Exit Start Cancel
TEST_F(RunControl, ButtonStatesFollowTheRunState)
{
    EXPECT_EQ(buttonStates(*FFrame), "10001111100") << "idle, nothing selected, queue empty";
    FFrame->selectDeviceRow(0);
    EXPECT_EQ(buttonStates(*FFrame), "11111111100") << "idle, device selected, queue empty";
    queue(okRepairFormat, -1, 20);
    EXPECT_EQ(buttonStates(*FFrame), "11111111110") << "operations pending";

    click(mbStart);
    EXPECT_EQ(buttonStates(*FFrame), "00001110001") << "running";
    // The states are checked both right after the click and once the first start is announced, so
    // a change between the two moments would show.
    ASSERT_TRUE(TestSupport::runEventLoopUntil([this] { return !FRecorder.started.empty(); }, 30000));
    EXPECT_EQ(buttonStates(*FFrame), "00001110001") << "running, started";

    click(mbCancel);
    ASSERT_TRUE(waitForRunEnd());
    // The manager can stop running before the window has refreshed its buttons, so the expected
    // states are waited for rather than read once.
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return buttonStates(*FFrame) == "11111111100"; }, 30000))
        << buttonStates(*FFrame) << ": run ended, nothing pending";
}

// The window stops no run: what a failed backup or restore holds back is the
// worker's to hold (only the operations of its own device), and the
// operations of other devices go on. Only an operation it does not know
// stops the run.
TEST_F(RunControl, FinishAnswersLetTheRunGoOnWhateverFailed)
{
    struct Case
    {
        OperationKind kind;
        ErrorCodes::EResult result;
        bool goesOn;
    };
    const Case cases[] = {
        {okRepairBackup, ErrorCodes::resOK, true},         {okRepairBackup, ErrorCodes::resIOError, true},
        {okRepairRestore, ErrorCodes::resNotFound, true},   {okRepairRestore, ErrorCodes::resOK, true},
        {okRepairWipe, ErrorCodes::resReadOnly, true},      {okRepairFormat, ErrorCodes::resIOError, true},
        {okBenchmarkSequentialRead, ErrorCodes::resIOError, true},
        {okDiagnosticSequentialRead, ErrorCodes::resCancelled, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.kind) + " " + std::to_string(test.result));
        // No run is started here: the operation is queued so that the window knows it, given a
        // final status by hand, and the window's answer is asked for directly.
        StubOperation* operation = queue(test.kind);
        OperationStatus status = operation->getStatus();
        status.state = test.result == ErrorCodes::resOK ? osCompleted : osFailed;
        status.result = test.result;
        operation->setStatus(status);
        EXPECT_EQ(FFrame->onOperationFinished(*operation), test.goesOn);
    }
    // This one never goes to the manager. Passing it to onOperationAdded afterwards must not give
    // it a row either, so the grid keeps the 8 rows of the 8 cases.
    StubOperation unknown(okRepairWipe, disk);
    EXPECT_FALSE(FFrame->onOperationFinished(unknown));
    FFrame->onOperationAdded(unknown);
    EXPECT_EQ(FFrame->operationGrid()->GetNumberRows(), static_cast<int>(std::size(cases)));
}

// The backup's folder gone after Finish: the wipe behind it must not run.
TEST_F(RunControl, AFailedBackupStopsTheRunAndTheRestStaysPending)
{
    // Both operations are on the same disk, which is why the failed backup holds the wipe back.
    // The wipe must stay pending with begun at 0, not merely end as failed.
    StubOperation* backup = queue(okRepairBackup, 3, 10, ErrorCodes::resDirectoryNotFound);
    StubOperation* wipe = queue(okRepairWipe);
    click(mbStart);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(backup->getStatus().state, osFailed);
    EXPECT_EQ(backup->getStatus().result, ErrorCodes::resDirectoryNotFound);
    EXPECT_EQ(wipe->getStatus().state, osPending);
    EXPECT_EQ(wipe->begun, 0);
    EXPECT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return FFrame->button(mbStart)->IsEnabled() && !FFrame->button(mbCancel)->IsEnabled(); }, 30000));
}

TEST_F(RunControl, AFailedFormatDoesNotStopTheRun)
{
    StubOperation* format = queue(okRepairFormat, 3, 10, ErrorCodes::resIOError);
    StubOperation* next = queue(okRepairFormat, 2, 10);
    click(mbStart);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(format->getStatus().state, osFailed);
    EXPECT_EQ(next->getStatus().state, osCompleted);
    // Two starts show that the failing format was itself announced and that the run then moved on
    // to the next one.
    EXPECT_EQ(FRecorder.started.size(), 2u);
}

TEST_F(RunControl, StartWhenTheDeviceHasGoneFailsThatOperationAndRunsNothing)
{
    // The scripted devices do not include this name. The operation has to fail with resNotReady
    // before it begins, so begun stays 0.
    StubOperation* gone = queue(okRepairFormat, 3, 10, ErrorCodes::resOK, "PD:/devices/gone");
    click(mbStart);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(gone->getStatus().state, osFailed);
    EXPECT_EQ(gone->getStatus().result, ErrorCodes::resNotReady);
    EXPECT_EQ(gone->begun, 0);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return FFrame->button(mbRescan)->IsEnabled(); }, 30000));
    // The failed operation no longer counts as pending, so Start stays off although the run is
    // over and Rescan is back.
    EXPECT_FALSE(FFrame->button(mbStart)->IsEnabled());
}

// Hiding the disks only shortens the list: the disk is still there, and the
// operation queued on it runs when Start is pressed.
TEST_F(RunControl, AnOperationOnADiskTheListLeavesOutStillRuns)
{
    // Queued while the disk is still listed. The wait for an empty grid then makes sure that Start
    // is pressed after the list has really been rebuilt without it.
    StubOperation* format = queue(okRepairFormat, 2, 10);
    (*FRun)->controller().setShowPhysicalDevices(false);
    ASSERT_FALSE((*FRun)->controller().getShowPhysicalDevices());
    ASSERT_TRUE(TestSupport::runEventLoopUntil([this] { return FFrame->deviceGrid()->GetNumberRows() == 0; }, 30000));
    click(mbStart);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(format->getStatus().state, osCompleted) << ErrorCodes::resultName(format->getStatus().result);
    EXPECT_EQ(format->begun, 1);
}

TEST_F(RunControl, CancelReturnsAtOnceAndTheRunEndsCancelledWithTheRestPending)
{
    StubOperation* endless = queue(okRepairFormat, -1, 20);
    StubOperation* after = queue(okRepairFormat);
    TestSupport::Gate held;
    endless->hold = &held;
    click(mbStart);
    // An arrival at the gate proves that the worker is inside a tick, so the Cancel below meets a
    // run that is truly under way.
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return held.arrivals() > 0; }, 30000));
    EXPECT_EQ(endless->getStatus().state, osRunning);

    // The endless run is held in a tick until the Cancel has returned: a
    // Cancel that waited for the run would still be waiting when the gate's
    // patience let the tick go. How soon the worker stops is measured by the
    // worker's own tests.
    click(mbCancel);
    EXPECT_TRUE(held.holding()) << "Cancel waited for the run";
    // The held tick can finish only now, so the gate has to be opened before the end of the run is
    // waited for.
    held.open();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(endless->getStatus().state, osFailed);
    EXPECT_EQ(endless->getStatus().result, ErrorCodes::resCancelled);
    EXPECT_EQ(after->getStatus().state, osPending);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return FFrame->button(mbStart)->IsEnabled(); }, 30000));
}

TEST_F(RunControl, CloseDuringARunIsRefusedAndEndsTheProgramAfterIt)
{
    // Eight ticks of 30 ms last about 240 ms, which leaves the run still going after the 50 ms of
    // event loop that follow the refused Close.
    StubOperation* operation = queue(okRepairFormat, 8, 30);
    click(mbStart);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return operation->getStatus().state == osRunning; }, 30000));
    // Close(false) lets the window veto, and false is returned when it does. The same call gives
    // true once the run has ended.
    EXPECT_FALSE(FFrame->Close(false));
    TestSupport::runEventLoopFor(50);
    EXPECT_EQ((*FRun)->frame(), FFrame);
    EXPECT_TRUE(manager().isRunning());
    EXPECT_EQ((*FRun)->controller().getConfigInt("Windows/KIVMain/W", -1), 720);

    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(operation->getStatus().state, osCompleted);
    EXPECT_GE(FRecorder.progress[operation->getId()], 2);
    EXPECT_TRUE(FFrame->Close(false));
    // The frame is destroyed from the event loop and not inside Close, so the loop has to turn
    // before frame() gives null. FFrame must not be used after this.
    EXPECT_TRUE(TestSupport::runEventLoopUntil([this] { return (*FRun)->frame() == nullptr; }, 30000));
}

TEST_F(RunControl, RowsFollowTheStartOrderAlsoAfterAnOEMReload)
{
    for (int index = 0; index < 3; ++index)
        queue(okRepairFormat, 1, 5);
    manager().add(new StubOperation(okBenchmarkSequentialRead, disk));
    // Four operations are queued and one is taken out again, so the three rows left have to match
    // the manager's order after a removal too.
    ASSERT_TRUE(manager().remove(manager().getOperationAt(3)->getId()));
    const std::vector<std::string> before = rows();
    ASSERT_EQ(before.size(), 3u);
    (*FRun)->controller().onOEMLoaded();
    EXPECT_EQ(rows(), before);

    click(mbStart);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(FRecorder.started, before);
    EXPECT_EQ(rows(), before);
}

// Whether each operation's row could be seen, whole, when it started.
class StartVisibility : public OperationManagerEventHandler
{
public:
    explicit StartVisibility(wxGrid& grid) : FGrid(grid) {}
    void onOperationAdded(Operation&) override {}
    void onOperationRemoved(Operation&) override {}
    void onOperationProgress(Operation&) override {}
    bool onOperationFinished(Operation&) override { return true; }
    bool onOperationStarted(Operation& operation) override
    {
        // The row is looked up by id and judged inside the callback, because later starts scroll
        // the list on and the view at this moment would be lost.
        for (int row = 0; row < FGrid.GetNumberRows(); ++row)
            if (FGrid.GetCellValue(row, 0) == wxString::FromUTF8(operation.getId()))
                visible[row] = MainTest::rowShown(FGrid, row);
        return true;
    }
    void onAllOperationsFinished() override {}

    std::map<int, bool> visible;

private:
    wxGrid& FGrid;
};

TEST_F(RunControl, TheListScrollsToEachRowAsItStarts)
{
    // The test needs more rows than the list can show at once. The check that the last row is
    // hidden proves that 40 are enough for this window.
    constexpr int count = 40;
    for (int index = 0; index < count; ++index)
        queue(okRepairFormat, 1, 5);
    wxGrid& grid = *FFrame->operationGrid();
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&grid));
    ASSERT_TRUE(MainTest::rowShown(grid, 0));
    ASSERT_FALSE(MainTest::rowShown(grid, count - 1)) << "the queue is longer than the list";
    StartVisibility seen(grid);
    manager().addListener(&seen);
    click(mbStart);
    const bool ended = waitForRunEnd();
    // The listener is a local object, so it is removed before the assertion on the run's end: a
    // failing ASSERT returns at once and would leave the manager pointing at it.
    manager().removeListener(&seen);
    ASSERT_TRUE(ended);
    // A row that was never announced has no entry in the map, so the size is checked before the
    // entries are.
    ASSERT_EQ(seen.visible.size(), static_cast<size_t>(count));
    for (const auto& [row, visible] : seen.visible)
        EXPECT_TRUE(visible) << "row " << row;
    EXPECT_TRUE(MainTest::rowShown(grid, count - 1)) << "the last row stays in view after the run";
}

} // namespace

namespace
{

// The wrappers a run reads must outlive it: a mark during the run waits.
TEST_F(RunControl, NoDeviceListRebuildDuringARunAndTheMarkIsServedAfterwards)
{
    queue(okRepairFormat, -1, 20);
    click(mbStart);
    FFrame->onDeviceListChanged();
    TestSupport::runEventLoopFor(150);
    // The one rescan counted is the first idle one, which SetUp waited for. The mark set during
    // the run adds none in 150 ms of event loop and is still standing.
    EXPECT_EQ((*FRun)->rescans(), 1);
    EXPECT_TRUE(FFrame->isDeviceListChanged());
    click(mbCancel);
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_TRUE((*FRun)->waitForDeviceList());
    // One more than before: the mark kept during the run leads to a single rebuild after it.
    EXPECT_EQ((*FRun)->rescans(), 2);
}

} // namespace
