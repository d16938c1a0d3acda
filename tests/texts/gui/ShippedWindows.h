#pragma once

#include "tests/app/gui/ReportFixture.h"

#include <wx/grid.h>

#include <string>
#include <vector>

namespace TextsTest
{

// Replaces the running controller's English by the shipped language file and
// loads the shipped functions.lua into its Lua state with "expand", as
// start-up does for the shipped folder.
void useShippedTexts(KIVController& controller);

// A one-column grid in its own frame, one row per cell text, painted by a
// renderer onto a canvas of the grid's size.
class PaintedGrid
{
public:
    PaintedGrid(const std::vector<std::string>& cells, int rowHeight, int width);
    ~PaintedGrid();
    PaintedGrid(const PaintedGrid&) = delete;
    PaintedGrid& operator=(const PaintedGrid&) = delete;

    // Milliseconds of one full repaint: every cell drawn by the renderer.
    double repaint(wxGridCellRenderer& renderer);

private:
    wxFrame* FFrame;
    wxGrid* FGrid;
    int FRowHeight;
    int FWidth;
};

} // namespace TextsTest
