// The device list of the main window: rebuilt on idle after a mark, the
// selection kept by identifier, the six lines about the selected device, and
// no rebuild while anything may still hold the device wrappers.

#include "app/Operation/PatternOperations.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <memory>

namespace
{

using MainTest::ProgramSandbox;

// What the next rescan finds: disks and volumes by identifier, in order.
struct Machine
{
    std::vector<std::pair<std::string, std::string>> disks = {{"PD:/devices/a", "Alpha"}, {"PD:/devices/b", "Beta"}};
    std::vector<std::pair<std::string, std::string>> volumes = {{"LD:/devices/a/a1", "DATA"}};

    AppTest::DeviceScript script()
    {
        return [this](AppTest::ScriptedDeviceManager& devices) {
            for (const auto& [identifier, model] : disks)
                devices.addDisk(identifier).model = model;
            for (const auto& [identifier, label] : volumes)
                devices.addVolume(identifier).label = label;
        };
    }
};

class DeviceList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FRun = std::make_unique<ProgramSandbox>(
            MainTest::programContent(MainTest::mainWindowOEM("DeviceListTest"), MainTest::mainWindowTexts()),
            FMachine.script());
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> texts;
        for (int line = 0; line < KIVMain::infoLineCount; ++line)
            texts.push_back(FFrame->infoLine(line)->GetLabel().utf8_string());
        return texts;
    }

    static std::vector<std::string> numbered(const std::string& word, const std::string& value)
    {
        std::vector<std::string> texts;
        for (int line = 1; line <= KIVMain::infoLineCount; ++line)
            texts.push_back(word + " " + std::to_string(line) + " " + value);
        return texts;
    }

    bool wizardButtonsEnabled() const
    {
        return FFrame->button(mbDiagnostics)->IsEnabled() && FFrame->button(mbBenchmark)->IsEnabled() &&
               FFrame->button(mbRepair)->IsEnabled();
    }

    void rescan()
    {
        wxCommandEvent click(wxEVT_BUTTON, KIVMain::rescanButtonId);
        FFrame->button(mbRescan)->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(FFrame->isDeviceListChanged());
        ASSERT_TRUE((*FRun)->waitForDeviceList());
    }

    Machine FMachine;
    std::unique_ptr<ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
};

TEST_F(DeviceList, FirstIdleFillsTheGridWithNothingSelectedAndEmptyLines)
{
    EXPECT_EQ((*FRun)->rescans(), 1);
    wxGrid& grid = *FFrame->deviceGrid();
    ASSERT_EQ(grid.GetNumberRows(), 3);
    EXPECT_EQ(grid.GetCellValue(0, 0), "PD:/devices/a");
    EXPECT_EQ(grid.GetCellValue(1, 0), "PD:/devices/b");
    EXPECT_EQ(grid.GetCellValue(2, 0), "LD:/devices/a/a1");
    EXPECT_TRUE(grid.GetSelectedRows().empty());
    EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "");
    EXPECT_EQ(lines(), std::vector<std::string>(KIVMain::infoLineCount, ""));
    EXPECT_FALSE(wizardButtonsEnabled());
    // Nothing marks it again: idle time passes without another rescan.
    TestSupport::runEventLoopFor(100);
    EXPECT_EQ((*FRun)->rescans(), 1);
}

TEST_F(DeviceList, ClickedRowsShowTheLinesOfTheirDeviceClass)
{
    MainTest::clickGridRow(*FFrame->deviceGrid(), 1);
    EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "PD:/devices/b");
    EXPECT_EQ(lines(), numbered("Disk", "Beta"));
    EXPECT_TRUE(wizardButtonsEnabled());

    MainTest::clickGridRow(*FFrame->deviceGrid(), 2);
    EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "LD:/devices/a/a1");
    EXPECT_EQ(lines(), numbered("Volume", "DATA"));
}

TEST_F(DeviceList, RescanKeepsTheSelectionByIdentifierWhenItsRowMoves)
{
    // The controller keeps its wrappers in place and appends new ones: the
    // row moves up when a device listed before it goes.
    FFrame->selectDeviceRow(1);
    FMachine.disks = {{"PD:/devices/0", "Zero"}, {"PD:/devices/b", "Beta renamed"}};
    rescan();
    EXPECT_EQ((*FRun)->rescans(), 2);
    EXPECT_EQ(FFrame->deviceGrid()->GetCellValue(0, 0), "PD:/devices/b");
    EXPECT_EQ(FFrame->deviceGrid()->GetSelectedRows(), wxArrayInt(1, 0));
    EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "PD:/devices/b");
    EXPECT_EQ(lines(), numbered("Disk", "Beta renamed"));
}

// Where other rows stay, the rebuilt grid moves its cursor onto one of them;
// where none stays (the last device unplugged) nothing moves, and only the
// window itself can clear the lines.
TEST_F(DeviceList, WhenTheSelectedDeviceVanishesNothingIsSelectedAndTheLinesAreCleared)
{
    struct Case
    {
        const char* name;
        std::string selected;
        std::vector<std::string> linesBefore;
        Machine after;
        int rowsAfter;
    };
    const Case cases[] = {
        {"the selected disk goes, the others stay", "PD:/devices/a", numbered("Disk", "Alpha"),
         Machine{{{"PD:/devices/b", "Beta"}}, {{"LD:/devices/a/a1", "DATA"}}}, 2},
        {"the selected volume goes, the disks stay", "LD:/devices/a/a1", numbered("Volume", "DATA"),
         Machine{{{"PD:/devices/a", "Alpha"}, {"PD:/devices/b", "Beta"}}, {}}, 2},
        {"the selected disk goes and nothing stays", "PD:/devices/b", numbered("Disk", "Beta"), Machine{{}, {}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMachine = Machine{};
        rescan();
        FFrame->selectDevice(c.selected);
        ASSERT_EQ(lines(), c.linesBefore);
        ASSERT_TRUE(wizardButtonsEnabled());
        FMachine = c.after;
        rescan();
        EXPECT_EQ(FFrame->deviceGrid()->GetNumberRows(), c.rowsAfter);
        EXPECT_TRUE(FFrame->deviceGrid()->GetSelectedRows().empty());
        EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "");
        EXPECT_EQ(lines(), std::vector<std::string>(KIVMain::infoLineCount, ""));
        EXPECT_FALSE(wizardButtonsEnabled());
    }
}

// Fitting many rows takes a while: the timer ticks between the rebuild's
// steps, and whenever it ticks the grid's rows are the list the controller
// holds; the rebuilt rows are the rescanned list and the selection stays.
TEST_F(DeviceList, TheTimerTicksWhileManyRescannedRowsAreFittedAndTheRowsMatchTheList)
{
    FFrame->selectDevice("PD:/devices/b");
    // The kept disk first: the merge keeps its place and appends the others.
    FMachine.disks = {{"PD:/devices/b", "Beta"}};
    for (int disk = 0; disk < 40; ++disk)
        FMachine.disks.push_back({"PD:/devices/new" + std::to_string(disk), "New " + std::to_string(disk)});
    std::vector<std::string> rescanned;
    for (const auto& [identifier, model] : FMachine.disks)
        rescanned.push_back(identifier);
    for (const auto& [identifier, label] : FMachine.volumes)
        rescanned.push_back(identifier);

    KIVController& controller = (*FRun)->controller();
    wxGrid& grid = *FFrame->deviceGrid();
    const auto listed = [&controller] {
        std::vector<std::string> identifiers;
        for (int index = 0; index < controller.getDeviceCount(); ++index)
            identifiers.push_back(controller.getDevice(index)->getIdentifier());
        return identifiers;
    };
    const auto rows = [&grid] {
        std::vector<std::string> identifiers;
        for (int row = 0; row < grid.GetNumberRows(); ++row)
            identifiers.push_back(grid.GetCellValue(row, 0).utf8_string());
        return identifiers;
    };
    // Due at every yield of the rebuild, as the controller's timer is
    // whenever a step runs longer than its period.
    int ticksAfterTheMerge = 0;
    int ticksWithOtherRows = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (grid.GetBatchCount() == 0)
            return;
        const std::vector<std::string> now = listed();
        ticksAfterTheMerge += now == rescanned ? 1 : 0;
        ticksWithOtherRows += rows() != now ? 1 : 0;
    });
    timer.Start(1);
    rescan();
    timer.Stop();

    EXPECT_GT(ticksAfterTheMerge, 0);
    EXPECT_EQ(ticksWithOtherRows, 0);
    EXPECT_EQ(listed(), rescanned);
    EXPECT_EQ(rows(), rescanned);
    EXPECT_EQ(grid.GetSelectedRows(), wxArrayInt(1, 0));
    EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "PD:/devices/b");
    EXPECT_EQ(lines(), numbered("Disk", "Beta"));
}

TEST_F(DeviceList, AClickInTheOperationGridKeepsTheLines)
{
    FFrame->selectDeviceRow(2);
    (*FRun)->controller().getOperationManager().add(
        new Operations::OperationBenchmarkSequentialRead("LD:/devices/a/a1"));
    ASSERT_EQ(FFrame->operationGrid()->GetNumberRows(), 1);
    MainTest::clickGridRow(*FFrame->operationGrid(), 0);
    EXPECT_EQ(FFrame->getSelectedDeviceIdentifier(), "LD:/devices/a/a1");
    EXPECT_EQ(lines(), numbered("Volume", "DATA"));
}

TEST_F(DeviceList, SeveralShowSettingChangesGiveOneRebuild)
{
    KIVController& controller = (*FRun)->controller();
    controller.setShowPhysicalDevices(false);
    controller.setShowLogicalDevices(false);
    controller.setShowPhysicalDevices(true);
    EXPECT_TRUE(FFrame->isDeviceListChanged());
    ASSERT_TRUE((*FRun)->waitForDeviceList());
    TestSupport::runEventLoopFor(100);
    EXPECT_EQ((*FRun)->rescans(), 2);
    EXPECT_EQ(FFrame->deviceGrid()->GetNumberRows(), 2);
}

// A modal dialog of the frame (a wizard, the report, a message) may hold
// device wrappers; the frame's idle events go on meanwhile.
TEST_F(DeviceList, NoRebuildWhileAModalDialogIsOpenAndTheMarkIsServedAfterwards)
{
    TestSupport::AllowModalDialogs allow;
    wxDialog dialog(FFrame, wxID_ANY, "holding wrappers");
    int rescansDuring = -1;
    bool markedDuring = false;
    FFrame->CallAfter([&] {
        FFrame->onDeviceListChanged();
        TestSupport::runEventLoopFor(200);
        rescansDuring = (*FRun)->rescans();
        markedDuring = FFrame->isDeviceListChanged();
        dialog.EndModal(wxID_OK);
    });
    wxWakeUpIdle();
    dialog.ShowModal();
    EXPECT_EQ(rescansDuring, 1);
    EXPECT_TRUE(markedDuring);
    ASSERT_TRUE((*FRun)->waitForDeviceList());
    EXPECT_EQ((*FRun)->rescans(), 2);
}

} // namespace
