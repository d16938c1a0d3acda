#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <string>

class wxDC;
class wxRect;

// What the three grid renderers share: the style colours of a cell and the
// off-screen canvas that a cell is composed on.
namespace GridCellPainting
{

// A solid rectangle of the style's background colour over the rectangle.
void fillCell(wxDC& dc, const wxRect& rect, const std::string& style);
// The style's font, its background as text background and its text colour.
void setTextColours(wxDC& dc, const std::string& style);
// The bitmap of the OEM value when the OEM data has one there; the null
// bitmap otherwise, without a log line (an optional picture).
wxBitmap optionalOEMBitmap(const std::string& path);
// The same for a picture that should be there: a missing one is logged once
// per path and leaves the cell without it.
wxBitmap requiredOEMBitmap(const std::string& path, const char* function);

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
