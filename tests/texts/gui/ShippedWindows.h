#pragma once

#include "tests/app/gui/ReportFixture.h"

#include <wx/grid.h>

namespace Translation
{
class TranslationManager;
}

#include <map>
#include <set>
#include <string>
#include <vector>

namespace TextsTest
{

// Replaces the running controller's English by the shipped language file and
// loads the shipped functions.lua into its Lua state with "expand", as
// start-up does for the shipped folder.
void useShippedTexts(KIVController& controller);

// The variables an operation of `kind` exports beyond the base's, for a stub
// operation to stand in for it.
std::map<std::string, std::string> kindVariables(int32_t kind);

// Every label of the window and its children, line breaks of wrapped texts
// made blanks.
std::vector<std::string> labelsOf(wxWindow* window);
// Fails for a label that a window builder leaves when nobody sets the text,
// and for a marker of a missing text.
void expectNoPlaceholder(const std::vector<std::string>& labels, const std::string& window);
// The ids the manager recorded (definitions switched on), each of which must
// be in the shipped file.
std::set<std::string> expectRecordedIDsShipped(const Translation::TranslationManager& manager);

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
