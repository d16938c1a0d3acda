#include "app/gui/GridCellRendererOperation.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/OperationIconPaths.h"
#include "app/gui/StatusVariables.h"
#include "framework/OEMLookup.h"
#include "translation/VariableSet.h"

namespace
{

// The category's picture, where the OEM data has one, wins over the kind's
// here (the report prefers the kind's).
wxBitmap operationPicture(int32_t kind)
{
    const std::string category = operationCategoryIconPath(kind);
    const bool categoryPicture = WXUtils::optionalOEMValue(category) != nullptr;
    return GridCellPainting::optionalOEMBitmap(categoryPicture ? category : operationKindIconPath(kind));
}

} // namespace

GridCellRendererOperation::~GridCellRendererOperation() = default;

namespace
{

const char* styleOf(bool isSelected)
{
    return isSelected ? "OperationListSelection" : "OperationList";
}

const Operations::Operation* operationOfRow(wxGrid& grid, int row, int col)
{
    const std::string id = grid.GetCellValue(row, col).utf8_string();
    return id.empty() ? nullptr : app().getOperationManager().getOperation(id);
}

} // namespace

GridCellPainting::CellTexts GridCellRendererOperation::cellTexts(wxGrid& grid, int row, int col, wxCoord width,
                                                                 bool isSelected)
{
    GridCellPainting::CellTexts texts;
    texts.height = itemHeight;
    const Operations::Operation* operation = operationOfRow(grid, row, col);
    if (!operation)
        return texts;
    const Operations::OperationStatus status = operation->getStatus();
    KIVDevice* device = app().findDevice(operation->getDeviceIdentifier());
    Translation::VariableSet variables;
    operation->exportVariables(variables);
    exportStatusVariables(status, variables);
    if (device)
        device->exportVariables(variables);
    const wxString header = app().translate(
        device ? "OperationList.Header" : "OperationList.HeaderNoDevice", &variables);

    texts.font = app().getStyleFont(styleOf(isSelected));
    const wxCoord lineHeight = GridCellPainting::lineHeight(grid, texts.font);
    const wxCoord tx = iconWidth + 2 * horizontalSpace;
    const wxCoord room = width - tx - horizontalSpace;
    wxCoord y = verticalSpace;
    for (const wxString& line : GridCellPainting::wrapText(grid, texts.font, header, room))
    {
        texts.lines.push_back({line, wxPoint(tx, y)});
        y += lineHeight;
    }
    y += verticalSpace;
    if (status.state == Operations::osRunning)
        y += lineHeight;
    else
    {
        const wxString statusText = app().translate(
            device ? "OperationList.Status" : "OperationList.StatusNoDevice", &variables);
        for (const wxString& line : GridCellPainting::wrapText(grid, texts.font, statusText, room))
        {
            texts.lines.push_back({line, wxPoint(tx, y)});
            y += lineHeight;
        }
    }
    texts.height = GridCellPainting::rowHeightFor(y, itemHeight, verticalSpace);
    return texts;
}

void GridCellRendererOperation::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& gridDC, const wxRect& rect, int row, int col,
                                     bool isSelected)
{
    if (rect.IsEmpty())
        return;
    const std::string style = styleOf(isSelected);
    GridCellPainting::CellCanvas canvas(gridDC, rect);
    wxDC& dc = canvas.dc();
    const wxRect cell(wxPoint(0, 0), rect.GetSize());
    GridCellPainting::fillCell(dc, cell, style);

    const Operations::Operation* operation = operationOfRow(grid, row, col);
    if (!operation)
        return;
    const Operations::OperationStatus status = operation->getStatus();

    const wxBitmap picture = operationPicture(operation->getKind());
    if (picture.IsOk())
    {
        const int32_t ox = (iconWidth - picture.GetWidth()) / 2;
        const int32_t oy = (itemHeight - picture.GetHeight()) / 2;
        if (ox >= 0 && oy >= 0)
            dc.DrawBitmap(picture, ox, oy, true);
    }

    const GridCellPainting::CellTexts texts = cellTexts(grid, row, col, rect.GetWidth(), isSelected);
    GridCellPainting::setTextColours(dc, style);
    for (const GridCellPainting::CellText& line : texts.lines)
        dc.DrawText(line.text, line.at);

    if (status.state == Operations::osRunning && !texts.lines.empty())
    {
        // Below the header, to the cell's bottom border.
        const wxCoord tx = texts.lines.back().at.x;
        const wxCoord ty =
            texts.lines.back().at.y + GridCellPainting::lineHeight(grid, texts.font) + verticalSpace;
        const wxCoord barWidth = cell.GetWidth() - horizontalSpace - tx;
        const wxCoord barHeight = cell.GetHeight() - verticalSpace - ty;
        dc.SetBrush(wxBrush(app().getStyleBackgroundColour("ProgressBarLeft"), wxBRUSHSTYLE_SOLID));
        dc.SetPen(wxPen(app().getStyleBorderColour("ProgressBarLeft"), 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(tx, ty, barWidth, barHeight);
        const auto done = static_cast<wxCoord>(static_cast<float>(barWidth) * boundedProgress(status.progress));
        dc.SetBrush(wxBrush(app().getStyleBackgroundColour("ProgressBarRight"), wxBRUSHSTYLE_SOLID));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(tx + done, ty + 1, barWidth - done, barHeight - 2);
    }
    canvas.copyTo(gridDC);
}

wxSize GridCellRendererOperation::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int)
{
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererOperation::Clone() const
{
    return new GridCellRendererOperation;
}
