// The operation rows of the real main window as the display shows them, over
// loop devices of the test's own (KIVAPX_INCLUDE_LOOP=1): when the disk of
// queued operations goes under the window, its rows show what they say now
// without any outside redraw, and each row holds all of its lines, however
// many the narrower list wraps them into. Read from the screen with
// ImageMagick's import and held against what the renderer draws for the row
// now. Needs root to attach loop devices; skips itself otherwise.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/PatternOperations.h"
#include "devices/Device.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/splitter.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace Operations;

// Pixels whose channels differ by more than this in sum are counted as
// different: the same drawing read back from the screen matches to the
// pixel, and a row that still shows another text differs in hundreds.
constexpr int pixelTolerance = 48;
// The share of a row's pixels that may differ (rounding at the text's edges).
constexpr double differingShare = 0.002;

struct Case
{
    const char* name;
    // The operation list at the narrowest the splitter allows, rather than
    // as the window opens.
    bool narrowest;
    // Another disk attached under the same node, rather than none.
    bool replaced;
};

const Case cases[] = {
    {"list as the window opens, disk detached", false, false},
    {"list at its narrowest, disk replaced", true, true},
};

class OperationRowsOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    }

    // A blank sparse image of that size.
    void makeImage(const std::string& name, uintmax_t megabytes)
    {
        const std::string image = FImages.file(name);
        std::ofstream(image, std::ios::binary | std::ios::trunc).close();
        std::error_code error;
        std::filesystem::resize_file(image, megabytes << 20, error);
        ASSERT_FALSE(error) << image << ": " << error.message();
    }

    void attach(const std::string& name, uintmax_t megabytes)
    {
        ASSERT_NO_FATAL_FAILURE(makeImage(name, megabytes));
        FLoop = std::make_unique<TestSupport::LoopDevice>(FImages.file(name));
        ASSERT_TRUE(FLoop->available()) << FLoop->reason();
    }

    void start()
    {
        // The shipped window sizes and texts: how long a gone device's row
        // gets at the shipped widths is the point.
        FRun = std::make_unique<MainTest::ProgramSandbox>(MainTest::builtContent({KIV_CONTENT_DIR, false}));
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
        // The start-up picture would lie over the rows until it times out.
        (*FRun)->controller().closeSplash();
    }

    std::string diskIdentifier() const
    {
        KIVController& controller = (*FRun)->controller();
        for (int index = 0; index < controller.getDeviceCount(); ++index)
        {
            const KIVDevice* device = controller.getDevice(index);
            if (device->getPath() == FLoop->path() && device->getDevice()->getDeviceClass() == Devices::dcPhysical)
                return device->getIdentifier();
        }
        return {};
    }

    OperationManager& manager() { return (*FRun)->controller().getOperationManager(); }
    wxGrid& grid() const { return *FFrame->operationGrid(); }

    // Where the row lies on the screen; empty when not all of it is in view.
    wxRect rowOnScreen(int row) const
    {
        const wxRect cell = grid().CellToRect(row, 0);
        const wxRect shown(grid().CalcScrolledPosition(cell.GetPosition()), cell.GetSize());
        if (!wxRect(grid().GetGridWindow()->GetClientSize()).Contains(shown))
            return {};
        return wxRect(grid().GetGridWindow()->ClientToScreen(shown.GetPosition()), shown.GetSize());
    }

    // The row as its renderer draws it now, `height` pixels tall.
    wxImage drawnByRenderer(int row, int height) const
    {
        wxGridCellRenderer* renderer = grid().GetCellRenderer(row, 0);
        // The renderers draw without the cell's attributes.
        const wxGridCellAttrPtr attr(new wxGridCellAttr);
        wxBitmap canvas(grid().GetColSize(0), height);
        {
            wxMemoryDC dc(canvas);
            renderer->Draw(grid(), *attr, dc, wxRect(canvas.GetSize()), row, 0, grid().IsInSelection(row, 0));
        }
        renderer->DecRef();
        return canvas.ConvertToImage();
    }

    // How many of the two images' pixels differ.
    static int differingPixels(const wxImage& a, const wxImage& b)
    {
        if (a.GetSize() != b.GetSize())
            return a.GetWidth() * a.GetHeight();
        int count = 0;
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
                if (TestSupport::colourDistance(wxColour(a.GetRed(x, y), a.GetGreen(x, y), a.GetBlue(x, y)),
                                                wxColour(b.GetRed(x, y), b.GetGreen(x, y), b.GetBlue(x, y))) >
                    pixelTolerance)
                    ++count;
        return count;
    }

    static bool same(const wxImage& a, const wxImage& b)
    {
        return a.GetSize() == b.GetSize() && differingPixels(a, b) <= differingShare * a.GetWidth() * a.GetHeight();
    }

    // Each row as the display shows it.
    std::vector<wxImage> shownRows() const
    {
        std::vector<wxImage> rows;
        for (int row = 0; row < grid().GetNumberRows(); ++row)
        {
            const wxRect where = rowOnScreen(row);
            rows.push_back(where.IsEmpty() ? wxImage() : TestSupport::screenshot(where));
        }
        return rows;
    }

    // Rows the display does not show as their renderer draws them now, with
    // how many pixels differ; empty when every row is shown as drawn.
    std::string rowsShownOtherwise() const
    {
        std::ostringstream out;
        const std::vector<wxImage> shown = shownRows();
        for (int row = 0; row < static_cast<int>(shown.size()); ++row)
        {
            if (!shown[row].IsOk())
            {
                out << "row " << row << " is not all in view; ";
                continue;
            }
            const wxImage drawn = drawnByRenderer(row, grid().GetRowSize(row));
            if (!same(shown[row], drawn))
                out << "row " << row << " differs in " << differingPixels(shown[row], drawn) << " of "
                    << drawn.GetWidth() * drawn.GetHeight() << " pixels; ";
        }
        return out.str();
    }

    // Runs the event loop until the display shows every row as drawn now;
    // empty then, else which rows it shows otherwise. The bound only ends
    // the wait for a repaint that never comes.
    std::string waitUntilRowsShownAsDrawn() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string otherwise;
        do
        {
            // Reading the display holds the loop up: not from inside it, where
            // the timer that reads it would always be due before a repaint.
            TestSupport::runEventLoopFor(250);
            otherwise = rowsShownOtherwise();
        } while (!otherwise.empty() && std::chrono::steady_clock::now() < end);
        return otherwise;
    }

    // The lowest pixel row with anything but the cell's background on it,
    // the row drawn with room to spare below; -1 for a blank row.
    int lowestInk(int row) const
    {
        const wxImage drawn = drawnByRenderer(row, grid().GetRowSize(row) + 400);
        const int bottom = drawn.GetHeight() - 1;
        const wxColour background(drawn.GetRed(0, bottom), drawn.GetGreen(0, bottom), drawn.GetBlue(0, bottom));
        for (int y = bottom; y >= 0; --y)
            for (int x = 0; x < drawn.GetWidth(); ++x)
                if (wxColour(drawn.GetRed(x, y), drawn.GetGreen(x, y), drawn.GetBlue(x, y)) != background)
                    return y;
        return -1;
    }

    TestSupport::TempDir FImages;
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
    std::unique_ptr<MainTest::ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
};

// Operations queued for a disk, one of their rows selected; the disk goes
// and Rescan is clicked. The display then shows every row as drawn for a
// device that went, with no redraw from outside, and no line of a row is
// cut at its bottom.
TEST_F(OperationRowsOnScreen, RowsOfADiskThatWentAreShownAnewAndWholeAfterRescan)
{
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        FRun.reset();
        ASSERT_NO_FATAL_FAILURE(attach("chosen.img", 8));
        ASSERT_NO_FATAL_FAILURE(start());
        if (test.narrowest)
        {
            FFrame->splitter()->SetSashPosition(FFrame->GetClientSize().x);
            TestSupport::runEventLoopUntil(
                [&] {
                    return FFrame->splitter()->GetWindow2()->GetSize().x == FFrame->splitter()->GetMinimumPaneSize();
                },
                30000);
            ASSERT_EQ(FFrame->splitter()->GetWindow2()->GetSize().x, FFrame->splitter()->GetMinimumPaneSize());
        }
        const std::string identifier = diskIdentifier();
        ASSERT_FALSE(identifier.empty());
        manager().add(new OperationBenchmarkSequentialRead(identifier));
        manager().add(new OperationDiagnosticRandomRead(identifier));
        auto* backup = new OperationBackup(identifier);
        backup->fileName = FImages.file("backup.img");
        manager().add(backup);
        ASSERT_EQ(grid().GetNumberRows(), 3);
        MainTest::clickGridRow(grid(), 1);
        ASSERT_TRUE(grid().IsInSelection(1, 0));
        FFrame->Raise();
        // The comparison itself holds while nothing changed.
        const std::string unchanged = waitUntilRowsShownAsDrawn();
        ASSERT_TRUE(unchanged.empty()) << unchanged;
        const std::vector<wxImage> before = shownRows();

        if (test.replaced)
        {
            std::string why;
            ASSERT_NO_FATAL_FAILURE(makeImage("newcomer.img", 12));
            ASSERT_TRUE(FLoop->swapTo(FImages.file("newcomer.img"), why)) << why;
        }
        else
            FLoop.reset();
        TestSupport::clickOn(FFrame->button(mbRescan));
        TestSupport::deliverInput();
        ASSERT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return !FFrame->isDeviceListChanged() && (*FRun)->controller().findDevice(identifier) == nullptr; },
            20000));

        // The display shows what the rows say now, and that is not what they
        // said before.
        const std::string shown = waitUntilRowsShownAsDrawn();
        EXPECT_TRUE(shown.empty()) << shown;
        for (int row = 0; row < grid().GetNumberRows(); ++row)
        {
            EXPECT_FALSE(same(before[row], drawnByRenderer(row, grid().GetRowSize(row))))
                << "row " << row << " says the same for a device that went";
            const int ink = lowestInk(row);
            EXPECT_GE(ink, 0) << "row " << row << " is blank";
            EXPECT_LT(ink, grid().GetRowSize(row))
                << "row " << row << " is " << grid().GetRowSize(row) << " pixels tall, its lines reach " << ink;
        }
        if (test.narrowest)
        {
            // The header of a device that went wraps here: the rows grew.
            for (int row = 0; row < grid().GetNumberRows(); ++row)
                EXPECT_GT(grid().GetRowSize(row), before[row].GetHeight()) << "row " << row;
        }
    }
}

} // namespace
