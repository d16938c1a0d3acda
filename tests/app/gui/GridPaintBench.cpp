// The paint benchmark that scripts/bench-grid-paint runs (disabled among the
// ordinary tests): full repaints of a 32-row operation grid with one running
// operation, taking turns with the same grid under wx's string renderer,
// each first in every other pair. Both are timed alike, in this process by
// one clock; the script reads each pair's times and prints the ratio.

#include "app/gui/GridCellRendererOperation.h"
#include "tests/app/gui/ReportFixture.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The values as one line of numbers, for the script to read.
std::string joined(const std::vector<double>& values)
{
    std::string line;
    for (const double value : values)
        line += (line.empty() ? "" : " ") + std::to_string(value);
    return line;
}

// Milliseconds of one full repaint: every cell drawn by the renderer, as
// the grid's paint handler does, onto a canvas of the grid's size (a window
// without a window manager is not reliably exposed under Xvfb).
double repaint(wxGrid& grid, wxGridCellRenderer& renderer)
{
    wxBitmap canvas(grid.GetColSize(0), grid.GetNumberRows() * grid.GetDefaultRowSize());
    wxMemoryDC dc(canvas);
    const auto start = std::chrono::steady_clock::now();
    for (int row = 0; row < grid.GetNumberRows(); ++row)
    {
        wxGridCellAttr* attr = grid.GetOrCreateCellAttr(row, 0);
        const wxRect cell(0, row * grid.GetDefaultRowSize(), grid.GetColSize(0), grid.GetDefaultRowSize());
        renderer.Draw(grid, *attr, dc, cell, row, 0, row == 1);
        attr->DecRef();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(GridPaintBench, DISABLED_OperationGridAgainstStringRenderer)
{
    const char* pairsText = std::getenv("KIV_BENCH_PAIRS");
    const int pairs = std::max(7, pairsText ? std::atoi(pairsText) : 7);
    GuiTest::ReportRun run(
        GuiTest::reportOEM({GuiTest::pngSetting("UI/Graphics/OperationIcons/BenchmarkSequentialRead", *wxBLUE, 32)}),
        GuiTest::stringEntry("OperationList.Header", "$(OperationName) on $(HardwareModel) $(Identifier)") +
            GuiTest::stringEntry("OperationList.Status",
                                 "$(OperationStatusState) $(OperationStatusProgressPercent)% $(OperationStatusResult)"));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(600, 32 * 60 + 40));
    wxGrid* ours = new wxGrid(frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 32 * 60 + 20));
    frame->Show();
    ours->CreateGrid(32, 1);
    ours->SetRowLabelSize(0);
    ours->SetColLabelSize(0);
    ours->SetDefaultRowSize(60, true);
    ours->SetColSize(0, 580);
    for (int row = 0; row < 32; ++row)
    {
        GuiTest::StubOperation& operation = run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
        if (row == 0)
            operation.setState(Operations::osRunning, 0.4f);
        ours->SetCellValue(row, 0, operation.getId());
    }
    auto* renderer = new GridCellRendererOperation;
    renderer->itemHeight = 60;
    renderer->iconWidth = 40;
    renderer->verticalSpace = 4;
    renderer->horizontalSpace = 4;
    wxGridCellRenderer* standard = ours->GetDefaultRenderer();
    standard->IncRef();
    std::vector<double> oursTimes, standardTimes;
    for (int pair = 0; pair < pairs; ++pair)
        // Which renderer goes first alternates, so neither always paints
        // into caches the other warmed.
        for (const bool oursNow : {pair % 2 == 0, pair % 2 != 0})
            (oursNow ? oursTimes : standardTimes).push_back(repaint(*ours, oursNow ? *renderer : *standard));
    const double oursMedian = median(oursTimes);
    const double standardMedian = median(standardTimes);
    std::printf("full repaint of 32 operation rows (%d pairs): renderer %.2f ms, string renderer %.2f ms\n", pairs,
                oursMedian, standardMedian);
    std::printf("pair times renderer: %s\n", joined(oursTimes).c_str());
    std::printf("pair times string renderer: %s\n", joined(standardTimes).c_str());
    std::printf("target: renderer <= 25 ms: %s\n", oursMedian <= 25.0 ? "met" : "NOT met");
    renderer->DecRef();
    standard->DecRef();
    frame->Destroy();
    EXPECT_LE(oursMedian, 25.0);
}

} // namespace
