#include "app/gui/GridCellRendererOperation.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/OperationIconPaths.h"
#include "app/gui/OptionalOEMValue.h"
#include "app/gui/StatusVariables.h"
#include "translation/VariableSet.h"

namespace
{

// The category's picture, where the OEM data has one, wins over the kind's
// here (the report prefers the kind's).
wxBitmap operationPicture(int32_t kind)
{
    const std::string category = operationCategoryIconPath(kind);
    return GridCellPainting::optionalOEMBitmap(optionalOEMValue(category) ? category : operationKindIconPath(kind));
}

} // namespace

GridCellRendererOperation::~GridCellRendererOperation() = default;

void GridCellRendererOperation::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& gridDC, const wxRect& rect, int row, int col,
                                     bool isSelected)
{
    if (!applicationController || rect.IsEmpty())
        return;
    const std::string style = isSelected ? "OperationListSelection" : "OperationList";
    GridCellPainting::CellCanvas canvas(gridDC, rect);
    wxDC& dc = canvas.dc();
    const wxRect cell(wxPoint(0, 0), rect.GetSize());
    GridCellPainting::fillCell(dc, cell, style);

    const std::string id = grid.GetCellValue(row, col).utf8_string();
    const Operations::Operation* operation =
        id.empty() ? nullptr : applicationController->getOperationManager().getOperation(id);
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

    KIVDevice* device = applicationController->findDevice(operation->getDeviceIdentifier());
    Translation::VariableSet variables;
    operation->exportVariables(variables);
    exportStatusVariables(status, variables);
    if (device)
        device->exportVariables(variables);
    const wxString header = applicationController->translate(
        device ? "OperationList.Header" : "OperationList.HeaderNoDevice", &variables);
    const wxString statusText = applicationController->translate(
        device ? "OperationList.Status" : "OperationList.StatusNoDevice", &variables);

    GridCellPainting::setTextColours(dc, style);
    const wxCoord tx = iconWidth + 2 * horizontalSpace;
    dc.DrawText(header, tx, verticalSpace);
    const wxCoord ty = verticalSpace + dc.GetTextExtent(header).GetHeight() + verticalSpace;

    if (status.state == Operations::osRunning)
    {
        const wxCoord barWidth = cell.GetWidth() - horizontalSpace - tx;
        const wxCoord barHeight = cell.GetHeight() - verticalSpace - ty;
        dc.SetBrush(wxBrush(applicationController->getStyleBackgroundColour("ProgressBarLeft"), wxBRUSHSTYLE_SOLID));
        dc.SetPen(wxPen(applicationController->getStyleBorderColour("ProgressBarLeft"), 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(tx, ty, barWidth, barHeight);
        const auto done = static_cast<wxCoord>(static_cast<float>(barWidth) * boundedProgress(status.progress));
        dc.SetBrush(wxBrush(applicationController->getStyleBackgroundColour("ProgressBarRight"), wxBRUSHSTYLE_SOLID));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(tx + done, ty + 1, barWidth - done, barHeight - 2);
    }
    else
        dc.DrawText(statusText, tx, ty);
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
