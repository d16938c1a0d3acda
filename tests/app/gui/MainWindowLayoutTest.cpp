// The main window as the program's own start-up builds it: sizes and
// pictures from the OEM data, texts from the language file, the grids'
// single columns, the application object around it.

#include "app/Operation/PatternOperations.h"
#include "app/gui/GridCellRendererDevice.h"
#include "app/gui/GridCellRendererOperation.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <clocale>
#include <langinfo.h>

namespace
{

using MainTest::ProgramSandbox;

// These tests start the whole program on prepared OEM data and texts, then compare the window's
// sizes, captions, pictures and grids with the values that data holds. Some reload the OEM data or
// the language in the running program and check that only the looks change, while the rows, the
// selection and the number of rescans stay. Others resize, close or click the real window, and
// wait in the event loop because such changes arrive with later events. The last one looks at the
// application object before and after its exit.
constexpr const char* buttonNames[] = {"Options", "Diagnostics", "Benchmark", "Repair", "Report", "Help",
                                       "About",   "Rescan",      "Exit",      "Start",  "Cancel"};

// Gives the grid two rows in this order, so row 0 is Alpha and row 1 is Beta.
AppTest::DeviceScript twoDisks()
{
    return [](AppTest::ScriptedDeviceManager& devices) {
        devices.addDisk("PD:/devices/a").model = "Alpha";
        devices.addDisk("PD:/devices/b").model = "Beta";
    };
}

std::vector<std::string> gridTexts(const wxGrid& grid)
{
    std::vector<std::string> texts;
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        texts.push_back(grid.GetCellValue(row, 0).utf8_string());
    return texts;
}

// True only when the single column of both grids is exactly as wide as the area the grid can show,
// leaving neither a gap nor anything to scroll sideways.
bool columnsFillTheirGrids(const KIVMain& frame)
{
    for (const wxGrid* grid : {frame.deviceGrid(), frame.operationGrid()})
        if (grid->GetColSize(0) != grid->GetClientSize().GetWidth())
            return false;
    return true;
}

// No device script is given and no event loop is run by the test itself, so this is the window as
// start-up leaves it, before the first rebuild of the list.
TEST(MainWindowLayout, OpensAtTheOEMMinimumSizeCentredWithTranslatedCaptionsAndEmptyLines)
{
    ProgramSandbox run(MainTest::programContent());
    KIVMain* frame = run->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetId(), KIVMain::frameWindowId);
    EXPECT_STREQ(frame->GetClassInfo()->GetClassName(), L"KIVMain");
    // With no constructor in its class information, the frame cannot be created by name through
    // the wxWidgets class registry.
    EXPECT_EQ(frame->GetClassInfo()->GetConstructor(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "KIVAPX test window");
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetMinSize(), wxSize(720, 520));
    EXPECT_EQ(frame->GetSize(), wxSize(720, 520));
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // Half of what the window leaves free on each axis: on a screen area 1920 wide, (1920 - 720) /
    // 2 puts it 600 from the left. One pixel either way allows for rounding.
    EXPECT_NEAR(frame->GetPosition().x, screen.x + (screen.width - 720) / 2, 1);
    EXPECT_NEAR(frame->GetPosition().y, screen.y + (screen.height - 520) / 2, 1);

    // The enum value is also the index into buttonNames, so the names must stand in the order of
    // EMainButton; a button added in one place has to be added in the other.
    for (int button = 0; button < mbCount; ++button)
    {
        SCOPED_TRACE(buttonNames[button]);
        EXPECT_EQ(frame->caption(static_cast<EMainButton>(button))->GetLabel(),
                  wxString("Caption ") + buttonNames[button]);
        EXPECT_EQ(frame->buttonController(static_cast<EMainButton>(button)).button(),
                  frame->button(static_cast<EMainButton>(button)));
        EXPECT_TRUE(frame->buttonController(static_cast<EMainButton>(button)).composedNormal().IsOk());
    }
    EXPECT_EQ(frame->button(mbAbout)->GetId(), 10036);
    EXPECT_EQ(frame->buttonGroup(mbAbout)->GetId(), 10031);
    EXPECT_EQ(frame->buttonGroup(mbOptions)->GetSize(), wxSize(64, 70));
    EXPECT_EQ(frame->buttonGroup(mbExit)->GetMinSize(), wxSize(64, 70));
    for (int line = 0; line < KIVMain::infoLineCount; ++line)
        EXPECT_EQ(frame->infoLine(line)->GetLabel(), "");

    EXPECT_EQ(frame->splitter()->GetName(), "splitter");
    EXPECT_EQ(frame->splitter()->GetMinimumPaneSize(), 120);
    EXPECT_EQ(frame->splitter()->GetSashPosition(), 330);
    EXPECT_EQ(frame->deviceGrid()->GetDefaultRowSize(), 44);
    EXPECT_EQ(frame->operationGrid()->GetDefaultRowSize(), 38);
    EXPECT_EQ(frame->operationGrid()->GetNumberRows(), 0);
    EXPECT_EQ(frame->deviceGrid()->GetColLabelSize(), 0);
    EXPECT_EQ(frame->deviceGrid()->GetSelectionMode(), wxGrid::wxGridSelectRows);
    // The list starts out marked, and the mark waits for the first idle time.
    EXPECT_TRUE(frame->isDeviceListChanged());
}

// A value of the wrong type is the wx default size; a missing value or
// group used to throw out of start-up and end the program.
TEST(MainWindowLayout, WrongTypedAndMissingOEMEntriesGiveDefaultsInsteadOfEndingTheProgram)
{
    std::vector<TestSupport::OEMSetting> oem = MainTest::mainWindowOEM("MainWindowTest");
    // Text where a number belongs gives -1, the wxWidgets value for a default size, and only for
    // the width: the height next to it stays 520.
    MainTest::setOEM(oem, "UI/Config/MainWindow/MinWindowWidth", OEMPayload("wide"));
    // A floating-point number is a wrong type here as well; it is not rounded to 2 or 3 but gives
    // -1.
    MainTest::setOEM(oem, "UI/Config/ButtonBar/ButtonLabelWidth", OEMPayload(2.5f));
    MainTest::removeOEM(oem, "UI/Config/MainWindow/MinSplitterPaneSize");
    MainTest::removeOEM(oem, "UI/Config/DeviceList/ItemHeight");
    MainTest::removeOEM(oem, "UI/Graphics/WindowMain/ButtonHelp/Normal");
    ProgramSandbox run(MainTest::programContent(oem));
    KIVMain* frame = run->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMinSize(), wxSize(-1, 520));
    EXPECT_EQ(frame->buttonGroup(mbReport)->GetMinSize(), wxSize(-1, 70));
    // A missing picture costs only its own button the picture; the neighbour keeps its own, and
    // the caption under the bare button is still set.
    EXPECT_FALSE(frame->buttonController(mbHelp).composedNormal().IsOk());
    EXPECT_TRUE(frame->buttonController(mbAbout).composedNormal().IsOk());
    EXPECT_EQ(frame->caption(mbHelp)->GetLabel(), "Caption Help");
    // Loading the data again meets the same gaps.
    EXPECT_NO_THROW(run->controller().onOEMLoaded());
    EXPECT_NO_THROW(run->frame()->updateButtonStates());
}

// The renderer the grid paints its first cell with (the grid keeps its own
// reference).
template <class Renderer>
Renderer* defaultRenderer(const wxGrid& grid)
{
    wxGridCellRenderer* renderer = grid.GetCellRenderer(0, 0);
    // GetCellRenderer hands out a counted reference, which is given back at once so the tests do
    // not leak it. The returned pointer is therefore valid only as long as the grid keeps that
    // renderer, and null if it is of another class.
    renderer->DecRef();
    return dynamic_cast<Renderer*>(renderer);
}

// An OEM reload has to build new renderers, since they hold sizes read from the OEM data, without
// touching the rows, the selected device or the rescan count.
TEST(MainWindowLayout, OEMReloadReplacesBothRenderersAndKeepsTheDeviceRowsAndSelection)
{
    ProgramSandbox run(MainTest::programContent(), twoDisks());
    ASSERT_TRUE(run->waitForDeviceList());
    KIVMain& frame = *run->frame();
    frame.selectDeviceRow(1);
    const std::vector<std::string> before = gridTexts(*frame.deviceGrid());
    ASSERT_EQ(before.size(), 2u);
    // The operation grid needs a row, because the renderer is asked for through cell (0, 0).
    run->controller().getOperationManager().add(new Operations::OperationBenchmarkSequentialRead("PD:/devices/a"));
    auto* devices = defaultRenderer<GridCellRendererDevice>(*frame.deviceGrid());
    auto* operations = defaultRenderer<GridCellRendererOperation>(*frame.operationGrid());
    ASSERT_NE(devices, nullptr);
    ASSERT_NE(operations, nullptr);
    EXPECT_EQ(devices->itemHeight, 44);
    EXPECT_EQ(devices->iconWidth, 40);
    EXPECT_EQ(devices->lineCount, 2);
    EXPECT_EQ(devices->verticalTextBorder, 2);
    EXPECT_EQ(devices->horizontalTextBorder, 4);
    EXPECT_EQ(devices->textPrefix, "WindowMain.");
    EXPECT_EQ(operations->itemHeight, 38);
    EXPECT_EQ(operations->iconWidth, 32);
    EXPECT_EQ(operations->verticalSpace, 2);
    EXPECT_EQ(operations->horizontalSpace, 4);
    EXPECT_EQ(operations->textPrefix, "WindowMain.");

    run->controller().onOEMLoaded();
    // The old pointers serve only as addresses to compare; after the reload the grid may have let
    // go of those renderers, so they must not be followed.
    EXPECT_NE(defaultRenderer<GridCellRendererDevice>(*frame.deviceGrid()), devices);
    EXPECT_NE(defaultRenderer<GridCellRendererOperation>(*frame.operationGrid()), operations);
    EXPECT_EQ(gridTexts(*frame.deviceGrid()), before);
    EXPECT_EQ(frame.getSelectedDeviceIdentifier(), "PD:/devices/b");
    EXPECT_EQ(frame.deviceGrid()->GetDefaultRowSize(), 44);
    // Still the one rescan of start-up: the rows were kept, not listed again.
    EXPECT_EQ(run->rescans(), 1);
    EXPECT_EQ(frame.operationGrid()->GetNumberRows(), 1);
}

TEST(MainWindowLayout, LanguageChangeRecaptionsWithoutRebuildingRows)
{
    ProgramSandbox run(MainTest::programContent(), twoDisks());
    ASSERT_TRUE(run->waitForDeviceList());
    KIVMain& frame = *run->frame();
    frame.selectDeviceRow(0);
    EXPECT_EQ(frame.infoLine(0)->GetLabel(), "Disk 1 Alpha");

    // The new text has a placeholder, which is filled from the selected disk: its model Alpha
    // turns the line into "Platte Alpha".
    std::string strings = "<String ID='WindowMain.Title' Value='KIVAPX anders'/>"
                          "<String ID='WindowMain.PhysicalDeviceInfoLine1' Value='Platte $(HardwareModel)'/>";
    for (const char* name : buttonNames)
        strings += std::string("<String ID='WindowMain.Button") + name + "' Value='Knopf " + name + "'/>";
    FrameworkTest::setEnglishStrings(run->controller(), strings);
    // Replacing the strings changes nothing on screen by itself; this call makes the window read
    // them again.
    run->controller().onTranslationChanged();

    EXPECT_EQ(frame.GetTitle(), "KIVAPX anders");
    for (int button = 0; button < mbCount; ++button)
        EXPECT_EQ(frame.caption(static_cast<EMainButton>(button))->GetLabel(), wxString("Knopf ") + buttonNames[button]);
    EXPECT_EQ(frame.infoLine(0)->GetLabel(), "Platte Alpha");
    EXPECT_EQ(gridTexts(*frame.deviceGrid()), (std::vector<std::string>{"PD:/devices/a", "PD:/devices/b"}));
    EXPECT_EQ(frame.getSelectedDeviceIdentifier(), "PD:/devices/a");
    // The line about the device changed its words without a new rescan, so the texts were
    // refreshed from the devices already listed.
    EXPECT_EQ(run->rescans(), 1);
}

TEST(MainWindowLayout, EachGridColumnFillsItsGridAfterResizeAndSashDrag)
{
    ProgramSandbox run(MainTest::programContent());
    KIVMain& frame = *run->frame();
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return columnsFillTheirGrids(frame); }, 30000));

    frame.SetSize(wxSize(900, 640));
    // The size is part of the condition because the resize may arrive late; without it, columns
    // that still fit the old size would end the wait too early.
    EXPECT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return frame.GetSize() == wxSize(900, 640) && columnsFillTheirGrids(frame); }, 30000));
    // Taken after the resize, so the growth checked below can come only from the sash.
    const int before = frame.deviceGrid()->GetColSize(0);

    frame.splitter()->SetSashPosition(420, true);
    EXPECT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return frame.deviceGrid()->GetColSize(0) > before && columnsFillTheirGrids(frame); }, 30000));
}

// Closing must write the window's state to the configuration before the frame goes, so the values
// are read from the controller, which outlives the frame.
TEST(MainWindowLayout, CloseStoresThePlacementAndTheSashAndEndsTheFrame)
{
    ProgramSandbox run(MainTest::programContent());
    KIVMain* frame = run->frame();
    frame->splitter()->SetSashPosition(300, true);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return frame->splitter()->GetSashPosition() == 300; }, 30000));
    frame->Close(false);
    // Close only starts the end of the frame; wxWidgets deletes a top-level window later from the
    // event loop, so the test waits until it is gone.
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return run->frame() == nullptr; }, 30000));
    // The fallback of -1 cannot be mistaken for a stored position, so a value that was never
    // written fails here.
    EXPECT_EQ(run->controller().getConfigInt("Windows/KIVMain/SashPosition", -1), 300);
    EXPECT_EQ(run->controller().getConfigInt("Windows/KIVMain/W", -1), 720);
}

// Two pictures first in the OEM tree fill the pictures' total, so the budget
// leaves out every button picture after them: each button is an empty box
// above its caption. A click on the middle of the face, where the caption
// is, clicks the button all the same: Rescan lists the devices again. With
// the press on the face and the release off it, nothing is clicked.
TEST(MainWindowLayout, AButtonWhosePictureWasLeftOutAnswersOnItsWholeFace)
{
    std::vector<TestSupport::OEMSetting> oem = MainTest::mainWindowOEM("FaceClicks");
    // Each filler has 4096 x 4096 = 16,777,216 pixels, however small the PNG data of a plain black
    // picture is.
    const std::vector<uint8_t> png = TestSupport::blackPng(4096, 4096);
    // The fillers must come first: the total is used up in tree order, so at the end they would
    // leave the button pictures in.
    oem.insert(oem.begin(), {{"Filler1", OEMPayload(png.data(), png.size())},
                             {"Filler2", OEMPayload(png.data(), png.size())}});
    ProgramSandbox run(MainTest::programContent(oem), twoDisks());
    ASSERT_TRUE(run->waitForDeviceList());
    KIVMain* frame = run->frame();
    wxBitmapButton* rescan = frame->button(mbRescan);
    ASSERT_FALSE(rescan->GetBitmap().IsOk()) << "the budget let the picture in";
    wxWindow* face = rescan->GetParent();
    // Screen coordinates are used from here on, so the window has to be in its final place before
    // any are taken.
    TestSupport::waitUntilPlaced(frame);
    const wxRect faceRect = face->GetScreenRect();
    const wxPoint middle(faceRect.x + faceRect.width / 2, faceRect.y + faceRect.height / 2);
    // The click has to land beside the small button, on the face around it; otherwise the button's
    // own handling would pass the test.
    ASSERT_FALSE(rescan->GetScreenRect().Contains(middle)) << "the middle is on the button itself";

    const int before = run->rescans();
    TestSupport::clickAt(middle.x, middle.y);
    TestSupport::deliverInput();
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return run->rescans() > before; }, 30000))
        << "a click on the middle of the face did nothing";
    ASSERT_TRUE(run->waitForDeviceList());
    // Leftover events of the first click get time to finish, so the count taken next is stable and
    // any later rescan belongs to the second press.
    TestSupport::runEventLoopFor(200);

    const int afterClick = run->rescans();
    wxUIActionSimulator pointer;
    TestSupport::movePointerTo(middle.x, middle.y);
    pointer.MouseDown();
    TestSupport::deliverInput();
    // 60 pixels below the face's lower edge, so the release falls outside it.
    TestSupport::movePointerTo(faceRect.x + faceRect.width / 2, faceRect.GetBottom() + 60);
    pointer.MouseUp();
    TestSupport::deliverInput();
    // Nothing is expected to happen, so there is no condition to wait for; a wrong click gets 300
    // ms to show itself as another rescan.
    TestSupport::runEventLoopFor(300);
    EXPECT_EQ(run->rescans(), afterClick) << "released off the face, yet clicked";
}

// Event_Skip means that the filter leaves an event to its normal handling. It must say so for each
// event tried here, the key press included, and go on doing so once the controller is gone.
TEST(ProgramApplication, FilterEventPassesNonKeyEventsAndOnExitClearsTheController)
{
    ProgramSandbox run(MainTest::programContent());
    // Start-up leaves text in the user's locale (UTF-8 at least) and numbers in "C".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    EXPECT_STREQ(run->app().GetClassInfo()->GetClassName(), L"KIVApp");
    EXPECT_EQ(run->app().GetClassInfo()->GetConstructor(), nullptr);
    wxCommandEvent command(wxEVT_BUTTON, KIVMain::helpButtonId);
    wxSizeEvent size;
    wxKeyEvent key(wxEVT_KEY_DOWN);
    for (wxEvent* event : {static_cast<wxEvent*>(&command), static_cast<wxEvent*>(&size), static_cast<wxEvent*>(&key)})
        EXPECT_EQ(run->app().FilterEvent(*event), wxEventFilter::Event_Skip);

    // Exit clears the global controller pointer, but events can still reach the filter afterwards,
    // so it must not depend on that pointer.
    run->exit();
    EXPECT_EQ(applicationController, nullptr);
    EXPECT_EQ(run->app().FilterEvent(command), wxEventFilter::Event_Skip);
}

} // namespace
