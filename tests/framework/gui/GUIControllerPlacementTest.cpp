/*
 * Checks that window placement, sash position and column widths survive a save and a restore
 * through the configuration. The fixture holds a controller with settings and at most one frame;
 * its tests write values under Windows/Test, restore them and wait for the window to follow. Moves
 * and resizes take effect asynchronously on X11, which is why conditions are polled while the
 * event loop runs. The same fixture tests run a second time in a child process, on a private
 * display whose work area is smaller than its screen.
 */
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/gui/RecordingGUIController.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>

#include <cstdlib>

namespace
{

using FrameworkTest::GUIControllerSandbox;
using FrameworkTest::guiContent;

void setInt(Application::Controller& controller, const std::string& key, int value)
{
    controller.configuration()->getOrCreateValue(key)->setInt(value);
}

// A missing key gives -999, which none of the tests stores, so a value that was not saved fails
// the comparison instead of passing as 0.
int storedInt(Application::Controller& controller, const std::string& key)
{
    const Configuration::ConfigValue* value = controller.configuration()->findValue(key);
    return value ? value->getInt() : -999;
}

class Placement : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the controller still exists when the frame is told
    // to go.
    void TearDown() override
    {
        if (FFrame)
            FFrame->Destroy();
    }
    // The frame is shown and the event loop run once, so that the rectangle a test reads next is
    // that of a window on the display. The start values differ from the rectangles most tests
    // restore, so a restore that does nothing is noticed.
    wxFrame* frame(long style = wxDEFAULT_FRAME_STYLE)
    {
        FFrame = new wxFrame(nullptr, wxID_ANY, "placement", wxPoint(40, 30), wxSize(300, 200), style);
        FFrame->Show();
        TestSupport::runEventLoopFor(50);
        return FFrame;
    }
    // Without the height, three of the four keys exist, which is an incomplete placement.
    void storePlacement(const wxRect& rect, bool withHeight = true)
    {
        setInt(*FRun, "Windows/Test/X", rect.x);
        setInt(*FRun, "Windows/Test/Y", rect.y);
        setInt(*FRun, "Windows/Test/W", rect.width);
        if (withHeight)
            setInt(*FRun, "Windows/Test/H", rect.height);
    }

    GUIControllerSandbox FRun{guiContent()};
    wxFrame* FFrame = nullptr;
};

// Saving used to store another coordinate system than restoring reads, so
// the window wandered at every start.
TEST_F(Placement, RestoreThenSaveGivesBackTheRestoredValues)
{
    wxFrame* window = frame();
    const wxRect stored(120, 90, 420, 330);
    storePlacement(stored);
    FRun->restoreWindowPlacement(window, "Test");
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return window->GetRect() == stored; }, 30000));
    EXPECT_EQ(window->GetRect(), stored);

    // Saved under a second name: under Test the stored values would still be there even if the
    // save wrote nothing.
    FRun->saveWindowPlacement(window, "Saved");
    EXPECT_EQ(storedInt(*FRun, "Windows/Saved/X"), stored.x);
    EXPECT_EQ(storedInt(*FRun, "Windows/Saved/Y"), stored.y);
    EXPECT_EQ(storedInt(*FRun, "Windows/Saved/W"), stored.width);
    EXPECT_EQ(storedInt(*FRun, "Windows/Saved/H"), stored.height);
}

TEST_F(Placement, ThreeKeysChangeNothing)
{
    wxFrame* window = frame();
    const wxRect before = window->GetRect();
    storePlacement(wxRect(120, 90, 420, 330), false);
    FRun->restoreWindowPlacement(window, "Test");
    // There is no change to wait for here, so the loop runs for a fixed time in which a wrong move
    // would show.
    TestSupport::runEventLoopFor(30);
    EXPECT_EQ(window->GetRect(), before);
}

TEST_F(Placement, WindowWithoutResizeBorderMovesButKeepsItsSize)
{
    wxFrame* window = frame(wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER);
    // The size is read from the window rather than taken as 300 by 200, and it differs from the
    // stored 420 by 330 that must be ignored.
    const wxSize size = window->GetSize();
    storePlacement(wxRect(150, 100, 420, 330));
    FRun->restoreWindowPlacement(window, "Test");
    // Once it has moved, the size is what it was then.
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return window->GetPosition() == wxPoint(150, 100); }, 30000));
    EXPECT_EQ(window->GetPosition(), wxPoint(150, 100));
    EXPECT_EQ(window->GetSize(), size);
}

TEST_F(Placement, PositionOnNoDisplayCentresTheWindow)
{
    wxFrame* window = frame();
    const wxPoint away(-30000, -30000);
    // A precondition: if a display did cover this point, the window would be moved there and
    // nothing would be centred.
    ASSERT_EQ(wxDisplay::GetFromPoint(away), wxNOT_FOUND);
    storePlacement(wxRect(away, wxSize(400, 300)));
    FRun->restoreWindowPlacement(window, "Test");
    // Centred where windows may go: the work area, not under a panel.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The stored size must be kept while the position is replaced. Halving odd widths and heights
    // loses up to a pixel, hence the tolerance of 2. With a work area of 1216 by 984 at (64, 40)
    // the centre is (672, 532), against (640, 512) for the whole screen, so the two cannot be
    // confused.
    const auto centred = [&] {
        const wxRect rect = window->GetRect();
        return rect.GetSize() == wxSize(400, 300) &&
               std::abs(rect.x + rect.width / 2 - (screen.x + screen.width / 2)) <= 2 &&
               std::abs(rect.y + rect.height / 2 - (screen.y + screen.height / 2)) <= 2;
    };
    EXPECT_TRUE(TestSupport::runEventLoopUntil(centred, 30000));
    const wxRect rect = window->GetRect();
    EXPECT_EQ(rect.GetSize(), wxSize(400, 300));
    EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 2);
}

TEST_F(Placement, TrackedRectangleFollowsMovesAfterRestore)
{
    wxFrame* window = frame();
    storePlacement(wxRect(60, 50, 300, 200));
    FRun->restoreWindowPlacement(window, "Test");
    // Moved after the restore, so the save must write the window's current rectangle and not the
    // one restored, which had X 60 and width 300.
    window->SetSize(200, 150, 350, 260);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return window->GetRect() == wxRect(200, 150, 350, 260); }, 30000));
    FRun->saveWindowPlacement(window, "Test");
    EXPECT_EQ(storedInt(*FRun, "Windows/Test/X"), 200);
    EXPECT_EQ(storedInt(*FRun, "Windows/Test/W"), 350);
}

// On the tests' display no window manager runs, so the work area is the
// whole screen and workspace coordinates (relative to the work area) equal
// screen coordinates: a save in the one and a restore in the other would
// pass unseen. The placement tests therefore run once more, in a child on a
// display of their own whose manager keeps a top bar and a dock.
constexpr int workAreaX = 64;
// The bar at the top takes 40 pixels and the dock at the left 64: 64 + 1216 = 1280 and 40 + 984 =
// 1024, so the work area reaches the right and bottom edges of the screen.
constexpr int workAreaY = 40;
constexpr int workAreaWidth = 1216;
constexpr int workAreaHeight = 984;

TEST(PlacementOnADesktopWithPanels, PlacementTestsPassWhereTheWorkAreaIsNotTheScreen)
{
    if (!TestSupport::haveProgram("Xvfb"))
        GTEST_SKIP() << "needs Xvfb for a display of its own (scripts/install-deps installs it)";
    TestSupport::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << display.why();
    // Announced before the child starts, so that its toolkit finds the work area when it first
    // asks.
    ASSERT_TRUE(display.announceWorkArea(workAreaX, workAreaY, workAreaWidth, workAreaHeight)) << display.why();
    // Going through env sets both variables for the child alone; this process keeps its own
    // display. The filter leaves out the test that starts the child, so the child does not start
    // another.
    const TestSupport::ChildOutcome outcome =
        TestSupport::runChild("env", {"DISPLAY=" + display.name(), "KIVAPX_TEST_WORK_AREA=1",
                                      TestSupport::ownExecutable(), "--gtest_filter=Placement.*:WorkAreaInChild.*"});
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    // An exit code of 0 is not enough, since a skipped test also gives it. The OK line proves that
    // the child really ran on the display with the smaller work area.
    bool checked = false;
    for (const std::string& line : outcome.output)
        checked = checked || line.find("[       OK ] WorkAreaInChild.IsTheAnnouncedOne") != std::string::npos;
    EXPECT_TRUE(checked) << outcome.transcript();
}

// Only in that child: the work area GDK reports is the one announced.
TEST(WorkAreaInChild, IsTheAnnouncedOne)
{
    if (!std::getenv("KIVAPX_TEST_WORK_AREA"))
        GTEST_SKIP() << "runs on the display with panels that PlacementOnADesktopWithPanels starts";
    EXPECT_EQ(wxDisplay(0u).GetClientArea(), wxRect(workAreaX, workAreaY, workAreaWidth, workAreaHeight));
    // The full geometry is checked too, so that the work area is known to be smaller than the
    // screen and not merely a smaller screen.
    EXPECT_EQ(wxDisplay(0u).GetGeometry(), wxRect(0, 0, 1280, 1024));
}

TEST(PlacementWithoutSettings, StoresNothing)
{
    GUIControllerSandbox run(guiContent({}, false));
    // The case rests on this: without a configuration each save and restore below has nowhere to
    // write or read.
    ASSERT_EQ(run->configuration(), nullptr);
    auto* window = new wxFrame(nullptr, wxID_ANY, "no settings", wxPoint(10, 10), wxSize(200, 100));
    window->Show();
    run->restoreWindowPlacement(window, "Test");
    auto* splitter = new wxSplitterWindow(window);
    auto* list = new wxListCtrl(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    list->AppendColumn("a");
    EXPECT_NO_FATAL_FAILURE(run->saveWindowPlacement(window, "Test"));
    run->saveSashPosition(splitter, "Test");
    run->saveColumnWidths(list, "Test");
    EXPECT_FALSE(run->hasConfigInt("Windows/Test/X"));
    window->Destroy();
}

TEST(PlacementSettings, SashAndColumnWidthsRoundTrip)
{
    GUIControllerSandbox run(guiContent());
    auto* window = new wxFrame(nullptr, wxID_ANY, "sash", wxPoint(10, 10), wxSize(600, 400));
    auto* splitter = new wxSplitterWindow(window, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
    auto* left = new wxWindow(splitter, wxID_ANY);
    auto* list = new wxListCtrl(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (const char* name : {"Name", "Size", "Kind"})
        list->AppendColumn(name, wxLIST_FORMAT_LEFT, 80);
    // The columns are 80 wide and the sash stands at 150, values that none of the later steps
    // sets, so it is clear which step a number came from.
    splitter->SplitVertically(left, list, 150);
    window->Show();
    TestSupport::runEventLoopFor(50);

    // Nothing stored: the current values stay.
    run->restoreSashPosition(splitter, "Main");
    run->restoreColumnWidths(list, "Main");
    EXPECT_EQ(splitter->GetSashPosition(), 150);
    EXPECT_EQ(list->GetColumnWidth(2), 80);

    splitter->SetSashPosition(222);
    list->SetColumnWidth(0, 111);
    list->SetColumnWidth(2, 133);
    run->saveSashPosition(splitter, "Main");
    run->saveColumnWidths(list, "Main");
    EXPECT_EQ(storedInt(*run, "Windows/Main/SashPosition"), 222);
    EXPECT_EQ(storedInt(*run, "Windows/Main/Column00"), 111);
    // The column that was not changed is stored as well, with its current width. Columns are
    // numbered from zero with two digits.
    EXPECT_EQ(storedInt(*run, "Windows/Main/Column01"), 80);
    EXPECT_EQ(storedInt(*run, "Windows/Main/Column02"), 133);

    // All values are moved away from the saved ones first, otherwise the restore could do nothing
    // and still pass.
    splitter->SetSashPosition(170);
    for (int column = 0; column < 3; ++column)
        list->SetColumnWidth(column, 50);
    run->restoreSashPosition(splitter, "Main");
    run->restoreColumnWidths(list, "Main");
    EXPECT_EQ(splitter->GetSashPosition(), 222);
    EXPECT_EQ(list->GetColumnWidth(0), 111);
    EXPECT_EQ(list->GetColumnWidth(1), 80);
    EXPECT_EQ(list->GetColumnWidth(2), 133);
    window->Destroy();
}

} // namespace
