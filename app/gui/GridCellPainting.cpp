#include "app/gui/GridCellPainting.h"

#include "app/KIVController.h"
#include "framework/OEMBitmapCache.h"
#include "framework/OEMLookup.h"

#include <wx/dc.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

namespace GridCellPainting
{

void fillCell(wxDC& dc, const wxRect& rect, const std::string& style)
{
    dc.SetBrush(wxBrush(app().getStyleBackgroundColour(style), wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
}

void setTextColours(wxDC& dc, const std::string& style)
{
    dc.SetFont(app().getStyleFont(style));
    dc.SetTextBackground(app().getStyleBackgroundColour(style));
    dc.SetTextForeground(app().getStyleTextColour(style));
}

wxBitmap optionalOEMBitmap(WXUtils::OEMBitmapCache& pictures, const std::string& path)
{
    return pictures.bitmap(path, WXUtils::optionalOEMValue(path));
}

wxBitmap requiredOEMBitmap(WXUtils::OEMBitmapCache& pictures, const std::string& path, const char* function)
{
    // Paint handlers must not throw: a missing picture is a fault of the
    // OEM data, reported once, and the cell is drawn without it.
    return pictures.bitmap(path, WXUtils::findOEMValue(path, function));
}

namespace
{

wxCoord textWidth(const wxWindow& window, const wxFont& font, const wxString& text)
{
    wxCoord width = 0;
    wxCoord height = 0;
    window.GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
    return width;
}

// A word that does not fit a line of its own, in pieces that do (each at
// least one character, so that a very narrow column still ends).
void breakWord(const wxWindow& window, const wxFont& font, const wxString& word, wxCoord width,
               std::vector<wxString>& lines)
{
    wxString piece;
    for (const wxUniChar character : word)
    {
        if (!piece.empty() && textWidth(window, font, piece + character) > width)
        {
            lines.push_back(piece);
            piece.clear();
        }
        piece += character;
    }
    lines.push_back(piece);
}

void wrapParagraph(const wxWindow& window, const wxFont& font, const wxString& paragraph, wxCoord width,
                   std::vector<wxString>& lines)
{
    // Most lines fit: one measurement for them, as cells are painted on every
    // progress step.
    if (textWidth(window, font, paragraph) <= width)
    {
        lines.push_back(paragraph);
        return;
    }
    wxString line;
    wxStringTokenizer words(paragraph, " ", wxTOKEN_STRTOK);
    while (words.HasMoreTokens())
    {
        const wxString word = words.GetNextToken();
        const wxString longer = line.empty() ? word : line + " " + word;
        if (textWidth(window, font, longer) <= width)
        {
            line = longer;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        if (textWidth(window, font, word) <= width)
        {
            line = word;
            continue;
        }
        breakWord(window, font, word, width, lines);
        line = lines.back();
        lines.pop_back();
    }
    lines.push_back(line);
}

} // namespace

std::vector<wxString> wrapText(const wxWindow& window, const wxFont& font, const wxString& text, wxCoord width)
{
    std::vector<wxString> lines;
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens())
        wrapParagraph(window, font, paragraphs.GetNextToken(), width, lines);
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

wxCoord rowHeightFor(wxCoord textBottom, wxCoord itemHeight, wxCoord margin)
{
    return textBottom <= itemHeight ? itemHeight : textBottom + margin;
}

wxCoord lineHeight(const wxWindow& window, const wxFont& font)
{
    wxCoord width = 0;
    wxCoord height = 0;
    window.GetTextExtent("Ag", &width, &height, nullptr, nullptr, &font);
    return height;
}

namespace
{

// The height the row's texts need at the column's width, as the row is
// drawn (selected or not); 0 when its renderer lays out no texts.
wxCoord neededRowHeight(wxGrid& grid, int row)
{
    // The renderer that paints the cell (a new reference).
    wxGridCellRenderer* renderer = grid.GetCellRenderer(row, 0);
    if (renderer == nullptr)
        return 0;
    wxCoord height = 0;
    if (auto* texts = dynamic_cast<TextRenderer*>(renderer))
        height = texts->cellTexts(grid, row, 0, grid.GetColSize(0), grid.IsInSelection(row, 0)).height;
    renderer->DecRef();
    return height;
}

} // namespace

void fitRowHeight(wxGrid& grid, int row)
{
    if (grid.GetNumberCols() < 1 || row < 0 || row >= grid.GetNumberRows())
        return;
    const wxCoord height = neededRowHeight(grid, row);
    if (height > 0 && height != grid.GetRowSize(row))
        grid.SetRowSize(row, height);
}

void fitRowHeights(wxGrid& grid)
{
    grid.BeginBatch();
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        fitRowHeight(grid, row);
    grid.EndBatch();
}

void keepRowFitted(wxGrid& grid, int row, wxCoord height)
{
    if (height <= 0 || height == grid.GetRowSize(row) || grid.GetNumberCols() < 1)
        return;
    // Not while the grid paints: sizing a row lays the grid out anew and
    // repaints it, which is done once the paint is over. The row is looked
    // for again then, as rows may go in between.
    grid.CallAfter([&grid] { fitRowHeights(grid); });
}

void followCellWindowWidth(wxGrid& grid)
{
    // The grid sizes its cell window after its own size event and again when
    // a scroll bar comes or goes: the cell window's size event follows both.
    grid.GetGridWindow()->Bind(wxEVT_SIZE, [&grid](wxSizeEvent& event) {
        event.Skip();
        const int width = grid.GetGridWindow()->GetClientSize().GetWidth();
        if (width <= 0 || grid.GetNumberCols() < 1)
            return;
        if (width != grid.GetColSize(0))
            grid.SetColSize(0, width);
        fitRowHeights(grid);
    });
}

CellCanvas::CellCanvas(const wxDC& gridDC, const wxRect& cell)
    : FCorner(cell.GetTopLeft()), FBitmap(cell.GetWidth(), cell.GetHeight(), gridDC)
{
    FMemoryDC.SelectObject(FBitmap);
}

CellCanvas::~CellCanvas()
{
    FMemoryDC.SelectObject(wxNullBitmap);
}

void CellCanvas::copyTo(wxDC& gridDC)
{
    gridDC.Blit(FCorner, FBitmap.GetSize(), &FMemoryDC, wxPoint(0, 0));
}

} // namespace GridCellPainting
