#pragma once

#include "app/gui/CellTextCache.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/grid.h>

#include <string>
#include <vector>

class wxDC;
class wxRect;
class wxWindow;

namespace WXUtils
{
class OEMBitmapCache;
}

// What the three grid renderers share: the style colours of a cell, the
// off-screen canvas that a cell is composed on, and the lines of text that
// wrap at the column's width and make their row as tall as they need.
namespace GridCellPainting
{

// A renderer whose texts are laid out before they are drawn, so that the
// owner can size each row to them and nothing is cut at the cell's edge.
class TextRenderer : public wxGridCellRenderer
{
public:
    // The cell's texts for a column `width` pixels wide.
    virtual CellTexts cellTexts(wxGrid& grid, int row, int col, wxCoord width, bool isSelected) = 0;

protected:
    // The texts of the cells painted so far, made again as their sources change.
    CellTextCache FTexts;
};

// The text in lines no wider than `width` at the font, broken between words
// (a word wider than the width alone is broken between characters); the
// lines the text holds itself are kept. At least one line.
std::vector<wxString> wrapText(const wxWindow& window, const wxFont& font, const wxString& text, wxCoord width);
// The row's own height when its texts end inside it; otherwise as tall as
// their bottom and the margin below it.
wxCoord rowHeightFor(wxCoord textBottom, wxCoord itemHeight, wxCoord margin);
// The height of a line of text at the font.
wxCoord lineHeight(const wxWindow& window, const wxFont& font);
// Each row as tall as its first cell's texts need at the column's width,
// where that cell's renderer is a TextRenderer, laid out as the row is drawn
// (the selected row's style may have another font).
void fitRowHeights(wxGrid& grid);
// The same for one row; nothing for a row the grid does not have.
void fitRowHeight(wxGrid& grid, int row);
// Called by a text renderer as it draws the row, with the height its texts
// need there: when the row has another height, whatever changed the texts
// (a device that went, a longer reason, another language), the grid's rows
// are measured again once the paint is over, so that no line stays cut.
void keepRowFitted(wxGrid& grid, int row, wxCoord height);
// From now on the grid's one column as wide as the window that shows the
// cells (what a vertical scroll bar leaves of the grid), and each row as tall
// as its texts need at that width.
void followCellWindowWidth(wxGrid& grid);

// A solid rectangle of the style's background colour over the rectangle.
void fillCell(wxDC& dc, const wxRect& rect, const std::string& style);
// The style's font, its background as text background and its text colour.
void setTextColours(wxDC& dc, const std::string& style);
// The bitmap of the OEM value when the OEM data has one there, decoded
// through the cache; the null bitmap otherwise, without a log line (an
// optional picture).
wxBitmap optionalOEMBitmap(WXUtils::OEMBitmapCache& pictures, const std::string& path);
// The same for a picture that should be there: a missing one is logged once
// per path and leaves the cell without it.
wxBitmap requiredOEMBitmap(WXUtils::OEMBitmapCache& pictures, const std::string& path, const char* function);

// A bitmap of the cell's size and the grid context's depth, drawn on through
// a memory context with the cell's corner at (0, 0), then copied onto the
// grid in one step so that a cell repainted on every progress change does
// not flicker.
class CellCanvas
{
public:
    CellCanvas(const wxDC& gridDC, const wxRect& cell);
    ~CellCanvas();
    CellCanvas(const CellCanvas&) = delete;
    CellCanvas& operator=(const CellCanvas&) = delete;

    wxDC& dc() { return FMemoryDC; }
    // The composed cell onto the grid at the cell's corner.
    void copyTo(wxDC& gridDC);

private:
    wxPoint FCorner;
    wxBitmap FBitmap;
    wxMemoryDC FMemoryDC;
};

} // namespace GridCellPainting
