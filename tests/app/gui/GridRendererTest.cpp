/*
 * Checks three grid cell renderers by painting single cells onto an off-screen canvas and reading
 * back the pixels, or by asking a renderer for the lines it would show. In the painting tests a
 * ReportRun first supplies pictures, text templates, devices and operations, then a GridWindow
 * holds the keys that the renderers look up from the cell values. A configure overload sets the
 * renderer's measures, and the expected pixel positions are worked out from those numbers. The
 * cache tests count template evaluations inside Lua and picture decodes in the renderer, so they
 * notice both needless work and stale output. One ReportRun has to stay alive across the paints
 * that are compared for caching, since the count lives in its translations.
 */
#include "app/Operation/OperationWipe.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/GridCellRendererDevice.h"
#include "app/gui/GridCellRendererOperation.h"
#include "app/gui/GridCellRendererReportSelection.h"
#include "core/TextConversion.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/app/gui/ReportFixture.h"
#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/TestImages.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include <algorithm>
#include <functional>
#include <string>

namespace
{

using GuiTest::ReportRun;
using GuiTest::stringEntry;
// Fills the canvas before a cell is drawn. A cell still entirely in this colour proves that the
// renderer drew nothing, not even a background.
const wxColour untouched(0xFF, 0x00, 0xFF);

// A one-column grid in a frame whose cells hold the given keys.
class GridWindow
{
public:
    // Row n gets keys[n] as its cell value. What a key means depends on the renderer under test: a
    // device path, an operation id, or an index with an optional check box state.
    explicit GridWindow(const std::vector<std::string>& keys)
    {
        // The frame is the grid's parent and therefore owns it, so the destructor deals with the
        // frame alone.
        FFrame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(10, 10), wxSize(400, 300));
        grid = new wxGrid(FFrame, wxID_ANY);
        grid->CreateGrid(static_cast<int>(keys.size()), 1);
        for (size_t row = 0; row < keys.size(); ++row)
            grid->SetCellValue(static_cast<int>(row), 0, wxString::FromUTF8(keys[row]));
    }
    // Destroy is the wx way to end a top-level window: it takes the child grid along, and a plain
    // delete could leave pending events pointing at a dead window.
    ~GridWindow() { FFrame->Destroy(); }
    // A copy would share the frame pointer, and both destructors would then destroy the same
    // frame.
    GridWindow(const GridWindow&) = delete;
    GridWindow& operator=(const GridWindow&) = delete;

    // The cell drawn by the renderer at (10, 20) of a canvas prefilled with
    // a colour no style has; the cell's pixels come back as an image.
    wxImage paint(wxGridCellRenderer& renderer, int row, const wxSize& size, bool selected = false)
    {
        // The margins, 10 pixels at the sides and 20 above and below, put the cell away from the
        // canvas origin. A renderer that ignored the rectangle's position would draw in the wrong
        // place and miss the expected pixels.
        wxBitmap canvas(size.x + 20, size.y + 40, 24);
        {
            // The inner scope ends the memory DC before the bitmap is converted. While a DC still
            // has the bitmap selected, its pixels may not be complete or readable.
            wxMemoryDC dc(canvas);
            dc.SetBackground(wxBrush(untouched));
            dc.Clear();
            // GetOrCreateCellAttr hands out a counted reference, which the DecRef after the
            // drawing gives back; without it each paint would leak one.
            wxGridCellAttr* attr = grid->GetOrCreateCellAttr(row, 0);
            renderer.Draw(*grid, *attr, dc, wxRect(wxPoint(10, 20), size), row, 0, selected);
            attr->DecRef();
        }
        // Without area the whole canvas comes back, to show nothing was drawn.
        if (size.x <= 0 || size.y <= 0)
            return canvas.ConvertToImage();
        // Cutting out the cell makes its top left corner (0, 0) in the result, so the tests can
        // use cell coordinates and leave out the offset of (10, 20).
        return canvas.ConvertToImage().GetSubImage(wxRect(wxPoint(10, 20), size));
    }

    // Owned by the frame, so it must not be used once the GridWindow is gone.
    wxGrid* grid;

private:
    wxFrame* FFrame;
};

// Builds an opaque colour from the three channels, so it compares equal to the opaque constants
// the tests use. The coordinates must lie inside the image.
wxColour pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Counts matching pixels in the half-open range from fromX up to but not including toX: 28 to 228
// covers 200 columns.
int countInRow(const wxImage& image, int y, int fromX, int toX, const wxColour& colour)
{
    int count = 0;
    for (int x = fromX; x < toX; ++x)
        count += pixel(image, x, y) == colour ? 1 : 0;
    return count;
}

// Stops at the first row with a differing pixel. An image without rows would pass, which is why
// paint returns the whole canvas for a cell without area.
bool allOf(const wxImage& image, const wxColour& colour)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        if (countInRow(image, y, 0, image.GetWidth(), colour) != image.GetWidth())
            return false;
    return true;
}

// The first row, from the top, where anything but the background shows in
// the columns.
int firstInkRow(const wxImage& image, int fromX, const wxColour& background)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        if (countInRow(image, y, fromX, image.GetWidth(), background) != image.GetWidth() - fromX)
            return y;
    // No ink gives -1, so a lower bound such as "at least 5" also fails for a cell whose text is
    // missing altogether.
    return -1;
}

// Templates shared by the tests that look at layout and pictures. The NoDevice variants have a
// text of their own, so a row that falls back to them would read differently from a normal one.
const std::string lines = stringEntry("WindowMain.PhysicalDeviceLine1", "$(HardwareModel)") +
                          stringEntry("WindowMain.PhysicalDeviceLine2", "second") +
                          stringEntry("WindowMain.PhysicalDeviceLine3", "third") +
                          stringEntry("WindowMain.LogicalDeviceLine1", "$(VolumeLabel)") +
                          stringEntry("OperationList.Header", "$(OperationName)") +
                          stringEntry("OperationList.Status", "$(OperationStatusState)") +
                          stringEntry("OperationList.HeaderNoDevice", "gone") +
                          stringEntry("OperationList.StatusNoDevice", "gone") +
                          stringEntry("WindowReport.ReportSelectionList.Line1", "$(OperationName)") +
                          stringEntry("WindowReport.ReportSelectionList.Line2", "$(Identifier)");

// The numbers in the device tests follow from these: text starts at iconWidth + 4, and the first
// line's top is at 5 in a row 60 high.
void configure(GridCellRendererDevice& renderer, int iconWidth, int lineCount)
{
    renderer.itemHeight = 60;
    renderer.iconWidth = iconWidth;
    renderer.lineCount = lineCount;
    renderer.verticalTextBorder = 5;
    renderer.horizontalTextBorder = 4;
    renderer.textPrefix = "WindowMain.";
}

TEST(DeviceLineTop, SpreadBetweenTheBorders)
{
    struct Case
    {
        int32_t count;
        std::vector<int32_t> tops;
    };
    // With a row of 60, a border of 5 and a line height of 14, the last line's top is 60 - 5 - 14
    // = 41. The 36 pixels between 5 and 41 are shared evenly: steps of 18 for three lines, 12 for
    // four. A single line has no step and stays at 5.
    const Case cases[] = {{1, {5}}, {2, {5, 41}}, {3, {5, 23, 41}}, {4, {5, 17, 29, 41}}};
    for (const Case& c : cases)
        for (int32_t index = 0; index < c.count; ++index)
            EXPECT_EQ(deviceLineTop(index, c.count, 60, 5, 14), c.tops[index]) << c.count << " " << index;
}

TEST(GridCellRendererDevice, StylesIconAndLines)
{
    ReportRun run(GuiTest::reportOEM(), lines);
    GridWindow window({"/dev/sda", "/dev/sda1", "/dev/nothing"});
    // The renderers in these tests live on the stack and are passed straight to Draw. They must
    // not be given to the grid, which takes over a reference and would delete them at the last
    // release.
    GridCellRendererDevice fits;
    configure(fits, 20, 1);
    const wxImage plain = window.paint(fits, 0, wxSize(300, 60));
    EXPECT_EQ(pixel(plain, 1, 1), GuiTest::plainBackground);
    // The icon's left edge is (20 - 8) / 2 = 6 and its top (60 - 8) / 2 = 26; adding 4 lands in
    // its middle.
    EXPECT_EQ(pixel(plain, 6 + 4, 26 + 4), *wxRED) << "the 8-pixel icon centred in 20 by 60";
    // Column 24 is the icon's 20 plus the text border of 4, so the icon itself can't be taken for
    // text.
    const int firstLine = firstInkRow(plain, 24, GuiTest::plainBackground);
    EXPECT_GE(firstLine, 5) << "the single line starts at the top border";
    // Glyphs seldom reach the very top of their line box, so the first ink may come some pixels
    // below the line's top at 5; the bound of 8 more still rules out a line centred in the row.
    EXPECT_LT(firstLine, 5 + 8);
    const wxImage selected = window.paint(fits, 0, wxSize(300, 60), true);
    EXPECT_EQ(pixel(selected, 1, 1), GuiTest::selectedBackground);

    GridCellRendererDevice narrow;
    configure(narrow, 6, 3);
    // Here the text begins at 6 + 4 = 10. The icon needs 8 pixels and has 6.
    const wxImage noIcon = window.paint(narrow, 0, wxSize(300, 60));
    EXPECT_EQ(countInRow(noIcon, 30, 0, 6, *wxRED), 0) << "an icon wider than its space is left out";
    EXPECT_GE(firstInkRow(noIcon, 10, GuiTest::plainBackground), 5);

    // A volume without an icon, a key that finds nothing, a cell without area.
    GridCellRendererDevice none;
    configure(none, 20, 0);
    EXPECT_TRUE(allOf(window.paint(none, 1, wxSize(300, 60)), GuiTest::plainBackground)) << "no lines, no icon";
    // A device key that finds nothing still gets its background painted, unlike an unknown
    // operation id, which leaves the canvas alone.
    EXPECT_TRUE(allOf(window.paint(fits, 2, wxSize(300, 60)), GuiTest::plainBackground));
    EXPECT_TRUE(allOf(window.paint(fits, 0, wxSize(0, 0)), untouched)) << "a grid not yet sized";
    wxMemoryDC measuring;
    wxGridCellAttr* attr = window.grid->GetOrCreateCellAttr(0, 0);
    // The best size is a fixed 1 by 1 even for a row that has an icon and text, so automatic
    // sizing of the grid can't derive the row or column size from the contents.
    EXPECT_EQ(fits.GetBestSize(*window.grid, *attr, measuring, 0, 0), wxSize(1, 1));
    attr->DecRef();
}

void configure(GridCellRendererOperation& renderer)
{
    renderer.itemHeight = 60;
    renderer.iconWidth = 20;
    renderer.verticalSpace = 4;
    renderer.horizontalSpace = 4;
    renderer.textPrefix = "WindowMain.";
}

TEST(GridCellRendererOperation, ProgressBarOnlyWhileRunning)
{
    ReportRun run(GuiTest::reportOEM(), lines);
    GuiTest::StubOperation& operation = run.add(Operations::okRepairWipe, "/dev/sda");
    GridWindow window({operation.getId(), "no such id", ""});
    GridCellRendererOperation renderer;
        configure(renderer);
    // tx = 20 + 2 * 4 = 28; a bar 200 pixels wide in a cell 232 wide.
    const wxSize cell(232, 60);
    // The lower space of 4 begins at row 56, and row 52 lies another 4 pixels up, inside the bar.
    const int barRow = 60 - 4 - 4;
    struct Case
    {
        Operations::OperationState state;
        float progress;
        int left;
        int right;
    };
    // At 0.25 the split falls at 50 of the 200 columns, and 49 left plus 150 right leaves one
    // column in neither colour. Progress above 1 is held at a full bar: 198 columns of the left
    // colour and none of the right. NaN counts as no progress, so all 200 are the right colour. In
    // the states other than running neither colour may appear, whatever the progress.
    const Case cases[] = {{Operations::osRunning, 0.25f, 49, 150},
                          {Operations::osRunning, 1.5f, 198, 0},
                          {Operations::osRunning, std::numeric_limits<float>::quiet_NaN(), 0, 200},
                          {Operations::osPending, 0.25f, 0, 0},
                          {Operations::osCompleted, 1.0f, 0, 0},
                          {Operations::osFailed, 0.5f, 0, 0}};
    for (const Case& c : cases)
    {
        operation.setState(c.state, c.progress);
        const wxImage image = window.paint(renderer, 0, cell);
        EXPECT_EQ(countInRow(image, barRow, 28, 228, GuiTest::barLeft), c.left) << c.state << " " << c.progress;
        EXPECT_EQ(countInRow(image, barRow, 28, 228, GuiTest::barRight), c.right) << c.state << " " << c.progress;
        // Columns 228 to 231 are the space right of the bar. The 1.5 case would spill into them if
        // the progress were not limited.
        EXPECT_EQ(countInRow(image, barRow, 228, 232, GuiTest::plainBackground), 4) << "the bar stays in its frame";
    }
    // The grid can hold an id whose operation can't be found, so the renderer has to cope with a
    // failed lookup without touching the canvas.
    EXPECT_TRUE(allOf(window.paint(renderer, 1, cell), untouched)) << "an unknown id draws nothing";
    EXPECT_TRUE(allOf(window.paint(renderer, 2, cell), untouched)) << "an empty cell draws nothing";
}

// The sizes are compared first because the data comparison takes its length from the first image
// alone and would read past the end of a smaller second one. Each pixel is 3 bytes of RGB; an
// alpha channel plays no part.
bool samePixels(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// The queued wipes' rows, one per method, with the header given.
std::vector<wxImage> queuedWipeRows(const std::string& header, const std::vector<Operations::WipeMethod>& methods)
{
    // The run and the window end with this function, but the images don't depend on them. That
    // lets rows painted under two different headers be compared afterwards.
    ReportRun run(GuiTest::reportOEM(),
                  stringEntry("OperationList.Header", header) + stringEntry("OperationList.Status", "$(OperationStatusState)"));
    std::vector<std::string> ids;
    for (const Operations::WipeMethod method : methods)
    {
        // A real wipe operation rather than a stub, because the pass count under test comes from
        // its method.
        auto* wipe = new Operations::OperationWipe("/dev/sda");
        wipe->method = method;
        run.operations().add(wipe);
        ids.push_back(wipe->getId());
    }
    GridWindow window(ids);
    GridCellRendererOperation renderer;
    configure(renderer);
    std::vector<wxImage> rows;
    for (size_t row = 0; row < ids.size(); ++row)
        rows.push_back(window.paint(renderer, static_cast<int>(row), wxSize(232, 60)));
    return rows;
}

// A two-pass wipe waiting for Start: its line is drawn as the words
// "2 pass(es)" are, a one-pass wipe's is not.
TEST(GridCellRendererOperation, AQueuedTwoPassWipeShowsItsTwoPasses)
{
    // The first row should read "2 pass(es)" through the variable; the second is the
    // counterexample with a one-pass method.
    const std::vector<wxImage> told =
        queuedWipeRows("$(OperationPassCount) pass(es)", {Operations::wmTwoPassRandom, Operations::wmRandom});
    // The header is literal here, so the method has no influence on the words. The state and the
    // cell size match those above, which leaves the header as the only possible difference.
    const std::vector<wxImage> two = queuedWipeRows("2 pass(es)", {Operations::wmZero});
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(samePixels(told[0], two[0]));
    // Shows that the comparison can fail: if the header were not drawn, or the count ignored, the
    // two rows would look the same.
    EXPECT_FALSE(samePixels(told[1], two[0]));
}

TEST(GridCellRendererOperation, CategoryPictureWinsAndLargePicturesStayOut)
{
    struct Case
    {
        const char* name;
        std::vector<TestSupport::OEMSetting> pictures;
        wxColour centre;
    };
    const std::string kind = "UI/Graphics/OperationIcons/BenchmarkSequentialRead";
    const std::string category = "UI/Graphics/OperationIcons/BenchmarkRead";
    // Each case leaves a single possible colour at the probed pixel. With both pictures the
    // category's green must win over the kind's blue, and a picture 24 wide doesn't fit the icon
    // width of 20, so the plain background shows.
    const Case cases[] = {
        {"both", {GuiTest::pngSetting(kind, *wxBLUE), GuiTest::pngSetting(category, *wxGREEN)}, *wxGREEN},
        {"kind only", {GuiTest::pngSetting(kind, *wxBLUE)}, *wxBLUE},
        {"category only", {GuiTest::pngSetting(category, *wxGREEN)}, *wxGREEN},
        {"too wide", {GuiTest::pngSetting(kind, *wxBLUE, 24)}, GuiTest::plainBackground},
        {"none", {}, GuiTest::plainBackground},
    };
    for (const Case& c : cases)
    {
        ReportRun run(GuiTest::reportOEM(c.pictures), lines);
        GridWindow window({run.add(Operations::okBenchmarkSequentialRead, "/dev/sda").getId()});
        GridCellRendererOperation renderer;
        configure(renderer);
        const wxImage image = window.paint(renderer, 0, wxSize(232, 60));
        EXPECT_EQ(pixel(image, 10, 30), c.centre) << c.name;
        EXPECT_EQ(pixel(window.paint(renderer, 0, wxSize(232, 60), true), 1, 1), GuiTest::selectedBackground);
    }
}

// The check box tests expect the text at 5 + 12 + 5 = 22, from the picture's own width of 12. The
// oversized iconWidth of 99 would push it far to the right if the renderer used it.
void configure(GridCellRendererReportSelection& renderer)
{
    renderer.itemHeight = 40;
    renderer.iconWidth = 99;
    renderer.verticalSpace = 3;
    renderer.horizontalSpace = 5;
    renderer.textPrefix = "WindowReport.";
}

TEST(GridCellRendererReportSelection, CheckBoxByTheCellsSelection)
{
    ReportRun run(GuiTest::reportOEM({GuiTest::pngSetting("UI/Graphics/WindowReport/CheckboxOn", *wxGREEN, 12),
                                      GuiTest::pngSetting("UI/Graphics/WindowReport/CheckboxOff", *wxRED, 60)}),
                  lines);
    run.add(Operations::okRepairWipe, "/dev/sda");
    run.add(Operations::okRepairWipe, "/dev/gone");
    // The number is the index of the operation in the run. "0" without a suffix counts as checked
    // and "1:off" as unchecked; with two operations added, index 2 is one past the end.
    GridWindow window({"0", "1:off", "2"});
    GridCellRendererReportSelection renderer;
    configure(renderer);
    const wxSize cell(300, 40);
    const wxImage on = window.paint(renderer, 0, cell);
    // The 12-pixel box begins after the space of 5, so 5 + 6 is its middle column, and 20 is half
    // the row height of 40.
    EXPECT_EQ(pixel(on, 5 + 6, 20), *wxGREEN);
    EXPECT_EQ(pixel(on, 2, 20), GuiTest::plainBackground);
    EXPECT_EQ(firstInkRow(on, 5 + 12 + 5, GuiTest::plainBackground) >= 3, true);
    EXPECT_EQ(pixel(window.paint(renderer, 0, cell, true), 2, 2), GuiTest::selectedBackground);
    // The unselected row's box is larger than the row: drawn all the same.
    const wxImage off = window.paint(renderer, 1, cell);
    // Probing near the top and the bottom edge, at rows 1 and 38 of 40, shows that the 60-pixel
    // box covers the height of the row and is neither dropped nor scaled to fit.
    EXPECT_EQ(pixel(off, 5 + 30, 1), *wxRED);
    EXPECT_EQ(pixel(off, 5 + 30, 38), *wxRED);
    EXPECT_TRUE(allOf(window.paint(renderer, 2, cell), untouched)) << "no operation at that index";
}

TEST(GridCellRendererReportSelection, MissingCheckBoxPicturesAreLoggedNotThrown)
{
    ReportRun run(GuiTest::reportOEM(), lines);
    run.add(Operations::okRepairWipe, "/dev/sda");
    GridWindow window({"0"});
    GridCellRendererReportSelection renderer;
    configure(renderer);
    // The capture has to exist before the first paint, since that is when the missing picture is
    // reported.
    TestSupport::ScopedLogCapture log;
    wxImage image;
    EXPECT_NO_THROW(image = window.paint(renderer, 0, wxSize(300, 40)));
    // The second paint is there for the count below: a renderer that forgot the failed lookup
    // would log the path again on each repaint.
    EXPECT_NO_THROW(image = window.paint(renderer, 0, wxSize(300, 40)));
    // The text starts at horizontalSpace.
    int firstInkColumn = -1;
    // Searches column by column. The break leaves only the loop over the rows; the outer condition
    // then ends the search once a column was found.
    for (int x = 0; x < image.GetWidth() && firstInkColumn < 0; ++x)
        for (int y = 0; y < image.GetHeight(); ++y)
            if (pixel(image, x, y) != GuiTest::plainBackground)
            {
                firstInkColumn = x;
                break;
            }
    EXPECT_GE(firstInkColumn, 5);
    // A few pixels of tolerance allow for the blank edge a glyph may have on its left. Space
    // reserved for a missing box would move the text beyond it.
    EXPECT_LT(firstInkColumn, 5 + 4);
    size_t reports = 0;
    for (const auto& line : log.lines())
        reports += line.message.find("UI/Graphics/WindowReport/CheckboxOn") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1u) << "one error line per path";
}

// The lines of a cell, one text.
std::string shownText(GridCellPainting::TextRenderer& renderer, GridWindow& window, int row)
{
    // Reads the lines from the renderer without painting, for an unselected cell 400 pixels wide.
    // Each line is closed with "|", so "a|b|" can't be confused with one line "ab".
    std::string shown;
    for (const GridCellPainting::CellText& line : renderer.cellTexts(*window.grid, row, 0, 400, false).lines)
        shown += line.text.utf8_string() + "|";
    return shown;
}

// A device that the show settings leave out of the list is still there: the
// rows of the operations on it keep its name and figures. A device that went
// is named by what its operations kept of it from when they were queued.
TEST(GridCellRendererOperation, ADeviceLeftOutOfTheListKeepsItsRowsOneThatWentIsNamedByWhatWasKept)
{
    const std::string texts = stringEntry("OperationList.Header", "$(OperationName) on $(Identifier)") +
                              stringEntry("OperationList.Status", "$(OperationStatusState), $(BlockSize)-byte blocks") +
                              stringEntry("OperationList.HeaderNoDevice", "$(OperationName) on a device that went") +
                              stringEntry("OperationList.StatusNoDevice", "$(OperationStatusState)") +
                              stringEntry("WindowReport.ReportSelectionList.Line1", "$(OperationName) on $(Identifier)") +
                              stringEntry("WindowReport.ReportSelectionList.Line2", "$(DeviceClass)");
    // The block size is a figure of the device itself, so its presence shows that the device was
    // found and not merely its path kept.
    const std::string disk = "BenchmarkRandomRead on /dev/sda|Completed, 512-byte blocks|";
    const std::string volume = "BenchmarkRandomRead on /dev/sda1|Completed, 512-byte blocks|";
    const std::string volumeGone = "BenchmarkRandomRead on a device that went|Completed|";
    struct Case
    {
        const char* name;
        std::function<void(ReportRun&)> change;
        std::string diskRow, volumeRow, diskSelection, volumeSelection;
    };
    // Hiding a kind of device must change nothing in either grid. When the volume really goes, its
    // operation row switches to the NoDevice templates, while the report selection still shows the
    // path and class; the disk's rows stay as they were in all three cases.
    const Case cases[] = {
        {"disks hidden", [](ReportRun& run) { run.controller().setShowPhysicalDevices(false); }, disk, volume,
         "BenchmarkRandomRead on /dev/sda|dcPhysical|", "BenchmarkRandomRead on /dev/sda1|dcLogical|"},
        {"volumes hidden", [](ReportRun& run) { run.controller().setShowLogicalDevices(false); }, disk, volume,
         "BenchmarkRandomRead on /dev/sda|dcPhysical|", "BenchmarkRandomRead on /dev/sda1|dcLogical|"},
        {"the volume went", [](ReportRun& run) { run.listVolume = false; }, disk, volumeGone,
         "BenchmarkRandomRead on /dev/sda|dcPhysical|", "BenchmarkRandomRead on /dev/sda1|dcLogical|"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReportRun run(GuiTest::reportOEM({GuiTest::pngSetting("UI/Graphics/WindowReport/CheckboxOn", *wxGREEN, 12),
                                          GuiTest::pngSetting("UI/Graphics/WindowReport/CheckboxOff", *wxRED, 12)}),
                      texts);
        // Both operations are added while their devices are still listed, so there is something to
        // keep when the volume goes.
        std::vector<std::string> ids;
        for (const char* device : {"/dev/sda", "/dev/sda1"})
        {
            GuiTest::StubOperation& operation = run.add(Operations::okBenchmarkRandomRead, device);
            operation.setState(Operations::osCompleted, 1.0f);
            ids.push_back(operation.getId());
        }
        GridWindow rows(ids);
        GridWindow selection({"0", "1"});
        GridCellRendererOperation operationRenderer;
        configure(operationRenderer);
        GridCellRendererReportSelection selectionRenderer;
        configure(selectionRenderer);
        // Besides checking the starting point, this makes the renderer evaluate the row before the
        // change. The checks after it would therefore also catch text held over from the earlier
        // state.
        ASSERT_EQ(shownText(operationRenderer, rows, 1), volume) << "listed";

        c.change(run);
        // The change comes first and the rescan after it, so that the device list is rebuilt under
        // the new conditions before the same renderers are asked again.
        run.rescan();
        EXPECT_EQ(shownText(operationRenderer, rows, 0), c.diskRow);
        EXPECT_EQ(shownText(operationRenderer, rows, 1), c.volumeRow);
        EXPECT_EQ(shownText(selectionRenderer, selection, 0), c.diskSelection);
        EXPECT_EQ(shownText(selectionRenderer, selection, 1), c.volumeSelection);
    }
}

// Templates that count their evaluations in the translations' Lua state;
// "Evaluations" reads the count back.
// The operation header is the Lua expression given.
std::string countingLines(const std::string& header = "OperationName")
{
    // The variable is a Lua global, so it survives from one evaluation to the next; "or 0" covers
    // the first use. In each row only one template counts, so laying out a row once adds exactly 1
    // although it has two lines.
    const std::string counted = "${evaluations = (evaluations or 0) + 1 return ";
    return stringEntry("WindowMain.PhysicalDeviceLine1", counted + "HardwareModel}") +
           stringEntry("OperationList.Header", counted + header + "}") +
           stringEntry("OperationList.Status", "$(OperationStatusState)") +
           stringEntry("WindowReport.ReportSelectionList.Line1", counted + "OperationName}") +
           stringEntry("WindowReport.ReportSelectionList.Line2", "$(OperationStatusState)") +
           stringEntry("Evaluations", "${return tostring(evaluations or 0)}");
}

// Reading doesn't raise the count, so it can be checked as often as needed. stoi throws if the
// entry doesn't yield a number, which fails the test.
int evaluations(ReportRun& run)
{
    return std::stoi(Utils::toUtf8(run.controller().translate("Evaluations", nullptr)));
}

// The same header in other words, as a language change brings them.
void retranslate(ReportRun& run, const std::string& header)
{
    // The header becomes a quoted Lua literal, so it must not contain a single quote itself. The
    // count isn't reset here: the tests go on counting after the language change.
    FrameworkTest::setEnglishStrings(run.controller(), countingLines("'" + header + "'"));
    // A failed ASSERT in a helper ends only the helper; the calling test carries on.
    ASSERT_TRUE(run.controller().translationManager()->setLanguage("en"));
}

TEST(GridCellTextCache, AnOperationRowIsEvaluatedOncePerChange)
{
    ReportRun run(GuiTest::reportOEM(), countingLines());
    GuiTest::StubOperation& operation = run.add(Operations::okRepairWipe, "/dev/sda");
    GridWindow window({operation.getId()});
    GridCellRendererOperation renderer;
    configure(renderer);
    const wxSize cell(232, 60);
    const wxImage pending = window.paint(renderer, 0, cell);
    window.paint(renderer, 0, cell);
    // Measuring goes through the same cache as painting: asked for the same width and selection,
    // it finds the lines already made.
    renderer.cellTexts(*window.grid, 0, 0, cell.x, false);
    EXPECT_EQ(evaluations(run), 1) << "painted and measured again unchanged";

    operation.setState(Operations::osFailed, 0.5f);
    const wxImage failed = window.paint(renderer, 0, cell);
    EXPECT_EQ(evaluations(run), 2);
    EXPECT_FALSE(samePixels(pending, failed)) << "the new status shows at once";
    window.paint(renderer, 0, cell);
    EXPECT_EQ(evaluations(run), 2);

    // Neither the operation nor the cell changes here, so only the translations can tell the
    // renderer that its lines are outdated.
    retranslate(run, "Other words");
    const wxImage translated = window.paint(renderer, 0, cell);
    EXPECT_EQ(evaluations(run), 3);
    // A renderer with nothing cached gives the reference picture for the new words. Its own
    // evaluation brings the count to 4.
    GridCellRendererOperation fresh;
    configure(fresh);
    EXPECT_TRUE(samePixels(translated, window.paint(fresh, 0, cell))) << "the language change shows at once";
    EXPECT_FALSE(samePixels(translated, failed));

    // The width goes from 232 to 300 with the same text. Lines are laid out for a width, so the
    // cached ones don't apply, and the count goes from 4 to 5.
    window.paint(renderer, 0, wxSize(300, 60));
    EXPECT_EQ(evaluations(run), 5) << "another width lays the lines out again (the fresh renderer made its own)";
}

TEST(GridCellTextCache, ADeviceRowFollowsItsDevice)
{
    ReportRun run(GuiTest::reportOEM(), countingLines());
    GridWindow window({"/dev/sda"});
    GridCellRendererDevice renderer;
    configure(renderer, 20, 1);
    const wxSize cell(300, 60);
    const wxImage first = window.paint(renderer, 0, cell);
    // A rescan alone must not discard the lines; what counts is whether the device's data differ
    // afterwards.
    run.rescan();
    window.paint(renderer, 0, cell);
    EXPECT_EQ(evaluations(run), 1) << "a rescan that changes nothing";

    run.diskModel = "Another model";
    run.rescan();
    const wxImage changed = window.paint(renderer, 0, cell);
    EXPECT_EQ(evaluations(run), 2);
    EXPECT_FALSE(samePixels(first, changed)) << "the rescanned device shows at once";
    window.paint(renderer, 0, cell, true);
    EXPECT_EQ(evaluations(run), 3) << "the selected row's style is its own";
    // Going back and forth between plain and selected adds nothing, so both versions are kept side
    // by side. With room for one only, each switch would evaluate again.
    window.paint(renderer, 0, cell);
    window.paint(renderer, 0, cell, true);
    EXPECT_EQ(evaluations(run), 3);
}

TEST(GridCellTextCache, AReportSelectionRowFollowsStatusAndCheckBox)
{
    ReportRun run(GuiTest::reportOEM({GuiTest::pngSetting("UI/Graphics/WindowReport/CheckboxOn", *wxGREEN, 12),
                                      GuiTest::pngSetting("UI/Graphics/WindowReport/CheckboxOff", *wxRED, 12)}),
                  countingLines());
    GuiTest::StubOperation& operation = run.add(Operations::okRepairWipe, "/dev/sda");
    GridWindow window({"0"});
    GridCellRendererReportSelection renderer;
    configure(renderer);
    const wxSize cell(300, 40);
    const wxImage pending = window.paint(renderer, 0, cell);
    window.paint(renderer, 0, cell);
    EXPECT_EQ(evaluations(run), 1);

    // Line2 shows the status but isn't counted itself; the count rises because the row's lines are
    // renewed together.
    operation.setState(Operations::osCompleted, 1.0f);
    EXPECT_FALSE(samePixels(pending, window.paint(renderer, 0, cell))) << "the new status shows at once";
    EXPECT_EQ(evaluations(run), 2);

    // Only the suffix changes, not the operation index. Both boxes are 12 wide, so the text keeps
    // its position and width, and the cached lines remain valid while the picture is swapped.
    window.grid->SetCellValue(0, 0, "0:off");
    EXPECT_EQ(pixel(window.paint(renderer, 0, cell), 5 + 6, 20), *wxRED) << "the other box at once";
    window.grid->SetCellValue(0, 0, "0:on");
    EXPECT_EQ(pixel(window.paint(renderer, 0, cell), 5 + 6, 20), *wxGREEN);
    EXPECT_EQ(evaluations(run), 2) << "a box of the same width keeps the lines";
}

// The operation grid's picture: decoded once, and a picture that changes
// under the renderer, in place or by another path, shows at once.
TEST(GridCellPictures, DecodedOncePerPathAndAChangeShowsAtOnce)
{
    const std::string kind = "UI/Graphics/OperationIcons/BenchmarkSequentialRead";
    const std::string category = "UI/Graphics/OperationIcons/BenchmarkRead";
    ReportRun run(GuiTest::reportOEM({GuiTest::pngSetting(kind, *wxBLUE), GuiTest::pngSetting(category, *wxGREEN)}),
                  lines);
    GridWindow window({run.add(Operations::okBenchmarkSequentialRead, "/dev/sda").getId()});
    GridCellRendererOperation renderer;
    configure(renderer);
    const wxSize cell(232, 60);
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_EQ(pixel(window.paint(renderer, 0, cell), 10, 30), *wxGREEN) << paint;
    // One decode for three paints also means that the losing kind picture was not decoded along
    // with the winner.
    EXPECT_EQ(renderer.pictures().decodeCount(), 1u);

    OEM::Group& root = *run.controller().oem()->root();
    // The path stays the same and only the bytes change, so a cache that went by the path alone
    // would go on showing green.
    ASSERT_TRUE(root.value(category)->assign(GuiTest::pngSetting(category, *wxRED).payload));
    EXPECT_EQ(pixel(window.paint(renderer, 0, cell), 10, 30), *wxRED) << "new bytes at the same path";
    // Without the category picture the renderer falls back to the kind's, which has not been
    // decoded so far.
    root.group(std::string("UI/Graphics/OperationIcons"))->removeValue("BenchmarkRead");
    EXPECT_EQ(pixel(window.paint(renderer, 0, cell), 10, 30), *wxBLUE) << "the other path";
    window.paint(renderer, 0, cell);
    // Green, red and blue make three decodes; the extra paint just before adds none.
    EXPECT_EQ(renderer.pictures().decodeCount(), 3u);
}

// Lines of a wrapped text: none wider than the width (but a single
// character), every character kept in order, the text's own line breaks kept.
TEST(GridCellPaintingWrap, LinesFitAndKeepEveryCharacter)
{
    GridWindow window({"row"});
    const wxFont font = window.grid->GetFont();
    // Measures with the same grid and font that wrapText is given, so the expected widths hold for
    // whichever font the system supplies.
    const auto widthOf = [&](const wxString& text) {
        wxCoord width = 0;
        wxCoord height = 0;
        window.grid->GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
        return width;
    };
    const wxString sentence = "Failed: Out of space: the target is full, or the image is larger than the device.";
    struct Case
    {
        wxString text;
        wxCoord width;
        size_t lines; // 0: more than one
    };
    // The sentence at exactly its own width must stay on one line, so the limit is inclusive. The
    // device path has no spaces and has to break inside a word. The line break counts even with
    // plenty of room, an empty text still gives one line, and at 1 pixel "narrow" falls apart into
    // its 6 letters.
    const Case cases[] = {
        {"Fits", widthOf("Fits") + 1, 1},
        {sentence, widthOf(sentence), 1},
        {sentence, widthOf(sentence) / 3, 0},
        {"/dev/disk/by-id/usb-Generic_Flash_Disk_1234567890AB-0:0", widthOf("/dev/disk/"), 0},
        {"two\nlines", 1000, 2},
        {"", 100, 1},
        {"narrow", 1, 6},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.text.utf8_string() + " at " + std::to_string(test.width));
        const std::vector<wxString> lines = GridCellPainting::wrapText(*window.grid, font, test.text, test.width);
        if (test.lines > 0)
            EXPECT_EQ(lines.size(), test.lines);
        else
            EXPECT_GT(lines.size(), 1u);
        // Wrapping may use up the space at which it breaks, so spaces and line breaks are removed
        // from both sides before comparing. The check thus covers the other characters and their
        // order, not the spacing.
        const auto withoutBreaks = [](const wxString& text) {
            wxString kept;
            for (const wxUniChar character : text)
                if (character != ' ' && character != '\n')
                    kept += character;
            return kept;
        };
        wxString joined;
        for (const wxString& line : lines)
        {
            // A single character can't be split further and may be wider than the limit, as in the
            // 1-pixel case; without this exception no result could pass there.
            if (line.length() > 1)
            {
                EXPECT_LE(widthOf(line), test.width) << line;
            }
            joined += line;
        }
        EXPECT_EQ(withoutBreaks(joined), withoutBreaks(test.text));
    }
}

TEST(GridCellRenderers, CloneIsUnconfigured)
{
    GridCellRendererDevice device;
    configure(device, 20, 3);
    // The renderer is configured first, so the zero and the empty prefix below can only mean that
    // the clone starts from the defaults. Whoever clones a renderer has to set its measures again.
    wxGridCellRenderer* clone = device.Clone();
    auto* typed = dynamic_cast<GridCellRendererDevice*>(clone);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->lineCount, 0);
    EXPECT_EQ(typed->textPrefix, "");
    // Clone returns a new object with one reference for the caller. wx renderers are reference
    // counted and released with DecRef, not with delete.
    clone->DecRef();
    GridCellRendererOperation operation;
        configure(operation);
    clone = operation.Clone();
    EXPECT_NE(dynamic_cast<GridCellRendererOperation*>(clone), nullptr);
    EXPECT_EQ(dynamic_cast<GridCellRendererOperation*>(clone)->itemHeight, 0);
    clone->DecRef();
    GridCellRendererReportSelection selection;
    configure(selection);
    clone = selection.Clone();
    EXPECT_EQ(dynamic_cast<GridCellRendererReportSelection*>(clone)->textPrefix, "");
    clone->DecRef();
}

} // namespace
