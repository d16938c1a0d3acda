#pragma once

#include "app/gui/GridCellPainting.h"

#include <wx/grid.h>

#include <cstdint>
#include <string>

// Paints a cell of the device grid from the device wrapper whose identifier
// is the cell's text: background, icon and `lineCount` translated lines. The
// owner sets the fields once after construction. The texts are kept between
// paints and made again when the device's variables or the language change,
// so a repaint always shows the device as it is now. A line wider than the
// column wraps, and the owner makes the row as tall as it needs.
class GridCellRendererDevice : public GridCellPainting::TextRenderer
{
public:
    GridCellRendererDevice() = default;
    ~GridCellRendererDevice() override;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    // The translated lines, wrapped, spread over the row's height.
    GridCellPainting::CellTexts cellTexts(wxGrid& grid, int row, int col, wxCoord width, bool isSelected) override;
    // 1 by 1: the owner sizes rows and column, the grid never measures cells.
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // Unconfigured: the fields keep their defaults.
    wxGridCellRenderer* Clone() const override;

    int32_t itemHeight = 0;
    int32_t iconWidth = 0;
    int32_t lineCount = 0;
    int32_t verticalTextBorder = 0;
    int32_t horizontalTextBorder = 0;
    // Put before "PhysicalDeviceLine"/"LogicalDeviceLine" + n.
    std::string textPrefix;
};

// The top of line `index` (from 0) of `count` within the cell: the first
// touches the top border, the last the bottom one, the others spread evenly
// between them.
int32_t deviceLineTop(int32_t index, int32_t count, int32_t itemHeight, int32_t border, int32_t textHeight);
