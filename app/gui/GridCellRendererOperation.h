#pragma once

#include <wx/grid.h>

#include <cstdint>
#include <string>

// Paints a cell of the operation grid from the operation whose id is the
// cell's text: icon, header line, and the status line or, while the
// operation runs, a progress bar. The cell is composed off-screen and copied
// in one step, so the repaint on every progress change does not flicker.
class GridCellRendererOperation : public wxGridCellRenderer
{
public:
    GridCellRendererOperation() = default;
    ~GridCellRendererOperation() override;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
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
};
