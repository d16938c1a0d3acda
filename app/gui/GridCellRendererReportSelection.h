#pragma once

#include "app/gui/GridCellPainting.h"
#include "framework/OEMBitmapCache.h"

#include <wx/grid.h>

#include <cstdint>
#include <string>

// Paints a row of the report dialog's selection grid: the check box of the
// row's selection (its cell text) and two translated lines describing the
// operation at the row's index in the operation manager. The lines wrap at
// the column's width, and the owner makes the row as tall as they need.
// Pictures and texts are kept between paints and made again when what they
// show changed.
class GridCellRendererReportSelection : public GridCellPainting::TextRenderer
{
public:
    GridCellRendererReportSelection() = default;
    ~GridCellRendererReportSelection() override;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    // The two lines, each wrapped, right of the check box.
    GridCellPainting::CellTexts cellTexts(wxGrid& grid, int row, int col, wxCoord width, bool isSelected) override;
    // 1 by 1: the owner sizes rows and column, the grid never measures cells.
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // Unconfigured: the fields keep their defaults.
    wxGridCellRenderer* Clone() const override;

    int32_t itemHeight = 0;
    int32_t iconWidth = 0; // not used in drawing
    int32_t verticalSpace = 0;
    int32_t horizontalSpace = 0;
    // Put before "ReportSelectionList.Line1"/"…Line2".
    std::string textPrefix;

    const WXUtils::OEMBitmapCache& pictures() const { return FPictures; }

private:
    // The picture of the row's selection.
    wxBitmap checkBox(wxGrid& grid, int row, int col);

    WXUtils::OEMBitmapCache FPictures;
};
