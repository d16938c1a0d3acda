#pragma once

#include "app/gui/GridCellPainting.h"
#include "framework/OEMBitmapCache.h"

#include <wx/grid.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Translation
{
class VariableSet;
}

// Paints a cell of the operation grid from the operation whose id is the
// cell's text: icon, header line, and the status line or, while the
// operation runs, a progress bar. The lines wrap at the column's width (a
// failure's reason is a sentence or two), and the owner makes the row as tall
// as they need. The cell is composed off-screen and copied in one step, so
// the repaint on every progress change does not flicker. Pictures and texts
// are kept between paints and made again when what they show changed.
class GridCellRendererOperation : public GridCellPainting::TextRenderer
{
public:
    GridCellRendererOperation() = default;
    ~GridCellRendererOperation() override;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    // Header lines, then the status lines, or none while the operation runs
    // (the progress bar takes their place, one line tall at least).
    GridCellPainting::CellTexts cellTexts(wxGrid& grid, int row, int col, wxCoord width, bool isSelected) override;
    // 1 by 1: the owner sizes rows and column, the grid never measures cells.
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // Unconfigured: the fields keep their defaults.
    wxGridCellRenderer* Clone() const override;

    int32_t itemHeight = 0;
    int32_t iconWidth = 0;
    int32_t verticalSpace = 0;
    int32_t horizontalSpace = 0;
    // Kept for the owner; the texts of this grid use full ids.
    std::string textPrefix;

    const WXUtils::OEMBitmapCache& pictures() const { return FPictures; }

private:
    // The lines of the texts of `ids` (header, then status when given) at
    // the font, wrapped at the column's width.
    GridCellPainting::CellTexts layOut(const wxGrid& grid, const std::vector<std::string>& ids,
                                       const Translation::VariableSet& variables, const wxFont& font,
                                       wxCoord width) const;
    // The operation kind's picture by the OEM data's paths.
    wxBitmap picture(int32_t kind);

    WXUtils::OEMBitmapCache FPictures;
};
