#include "app/gui/GridCellRendererReportSelection.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/KIVReport.h"
#include "app/gui/StatusVariables.h"
#include "translation/VariableSet.h"

GridCellRendererReportSelection::~GridCellRendererReportSelection() = default;

void GridCellRendererReportSelection::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& gridDC, const wxRect& rect, int row,
                                           int col, bool isSelected)
{
    if (!applicationController || rect.IsEmpty())
        return;
    const std::string style = isSelected ? "ReportSelectionListSelection" : "ReportSelectionList";
    GridCellPainting::CellCanvas canvas(gridDC, rect);
    wxDC& dc = canvas.dc();
    GridCellPainting::fillCell(dc, wxRect(wxPoint(0, 0), rect.GetSize()), style);

    const bool checked = KIVReport::isRowSelected(grid.GetCellValue(row, col).utf8_string());
    const Operations::Operation* operation = applicationController->getOperationManager().getOperationAt(row);
    if (!operation)
        return;

    Translation::VariableSet variables;
    operation->exportVariables(variables);
    if (KIVDevice* device = applicationController->findDevice(operation->getDeviceIdentifier()))
        device->exportVariables(variables);
    exportStatusVariables(operation->getStatus(), variables);

    const wxBitmap box = GridCellPainting::requiredOEMBitmap(
        checked ? "UI/Graphics/WindowReport/CheckboxOn" : "UI/Graphics/WindowReport/CheckboxOff",
        "GridCellRendererReportSelection::Draw");
    wxCoord px = horizontalSpace;
    if (box.IsOk())
    {
        // The box belongs to every row: drawn whatever its size.
        dc.DrawBitmap(box, horizontalSpace, (itemHeight - box.GetHeight()) / 2, true);
        px = horizontalSpace + box.GetWidth() + horizontalSpace;
    }

    const wxString line1 = applicationController->translate(textPrefix + "ReportSelectionList.Line1", &variables);
    const wxString line2 = applicationController->translate(textPrefix + "ReportSelectionList.Line2", &variables);
    GridCellPainting::setTextColours(dc, style);
    dc.DrawText(line1, px, verticalSpace);
    dc.DrawText(line2, px, verticalSpace + dc.GetTextExtent(line1).GetHeight() + verticalSpace);
    canvas.copyTo(gridDC);
}

wxSize GridCellRendererReportSelection::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int)
{
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererReportSelection::Clone() const
{
    return new GridCellRendererReportSelection;
}
