/*
 * Paints the rows of a selection list, a check box followed by two wrapped texts. A row draws on
 * two sources: the cell's text decides whether the box is checked, while the row's index picks the
 * operation in the manager, so the grid's rows must stand in the manager's order. Draw fills the
 * background, places the box and then draws the lines cellTexts laid out. Both methods get the box
 * from checkBox, because its width decides where the text begins.
 */
#include "app/gui/GridCellRendererReportSelection.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/KIVReport.h"
#include "app/gui/OperationVariables.h"
#include "framework/Controller.h"
#include "framework/OEMPaths.h"
#include "translation/VariableSet.h"

GridCellRendererReportSelection::~GridCellRendererReportSelection() = default;

namespace
{

const char* selectionListStyle(bool isSelected)
{
    return isSelected ? "ReportSelectionListSelection" : "ReportSelectionList";
}

} // namespace

// The cell's text is handed to KIVReport, which decides whether it means selected; this class does
// not know its format.
wxBitmap GridCellRendererReportSelection::checkBox(wxGrid& grid, int row, int col)
{
    const bool checked = KIVReport::isRowSelected(grid.GetCellValue(row, col).utf8_string());
    return GridCellPainting::requiredOEMBitmap(
        FPictures, checked ? Application::OEMPaths::reportCheckboxOn : "UI/Graphics/WindowReport/CheckboxOff",
        "GridCellRendererReportSelection::Draw");
}

GridCellPainting::CellTexts GridCellRendererReportSelection::cellTexts(wxGrid& grid, int row, int col, wxCoord width,
                                                                       bool isSelected)
{
    const Operations::Operation* operation = app().getOperationManager().getOperationAt(row);
    if (!operation)
    {
        // A row beyond the manager's operations gets no lines and the configured height.
        GridCellPainting::CellTexts texts;
        texts.height = itemHeight;
        return texts;
    }

    Translation::VariableSet variables;
    exportOperationVariables(*operation, variables);

    const wxBitmap box = checkBox(grid, row, col);
    // Text starts right of the box with a space on both sides: a box of 16 and a space of 4 give
    // 24. Without a picture it moves left to 4.
    const wxCoord px = box.IsOk() ? horizontalSpace + box.GetWidth() + horizontalSpace : horizontalSpace;
    // Kept while the operation's variables, the box and the language stay.
    GridCellPainting::CellTextSource source;
    source.ids = {textPrefix + "ReportSelectionList.Line1", textPrefix + "ReportSelectionList.Line2"};
    source.variables = variables.variables();
    source.font = app().getStyleFont(selectionListStyle(isSelected));
    // `px` is included because the two box pictures may differ in width, and the lines must then
    // be wrapped again.
    source.geometry = {width, px, itemHeight, verticalSpace, horizontalSpace};
    source.translations = Application::translationRevision();
    // `source` is moved away in the call below, so the callback works on these copies. It captures
    // locals by reference and must not outlive this call.
    const std::vector<std::string> ids = source.ids;
    const wxFont font = source.font;
    return FTexts.texts(operation->getId() + (isSelected ? ":selected" : ""), std::move(source), [&] {
        GridCellPainting::CellTexts texts;
        texts.font = font;
        texts.lineHeight = GridCellPainting::lineHeight(grid, font);
        const wxCoord room = width - px - horizontalSpace;
        wxCoord y = verticalSpace;
        for (const std::string& id : ids)
        {
            for (const wxString& line : GridCellPainting::wrapText(grid, font, app().translate(id, &variables), room))
            {
                texts.lines.push_back({line, wxPoint(px, y)});
                y += texts.lineHeight;
            }
            y += verticalSpace;
        }
        // The loop leaves a space after the last text, which is taken off because rowHeightFor
        // gets the space itself. With a space of 4 and lines of 16, one line and then two end at
        // 60, and 56 is passed on.
        texts.height = GridCellPainting::rowHeightFor(y - verticalSpace, itemHeight, verticalSpace);
        return texts;
    });
}

void GridCellRendererReportSelection::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& gridDC, const wxRect& rect, int row,
                                           int col, bool isSelected)
{
    if (rect.IsEmpty())
        return;
    const std::string style = selectionListStyle(isSelected);
    GridCellPainting::CellCanvas canvas(gridDC, rect);
    wxDC& dc = canvas.dc();
    GridCellPainting::fillCell(dc, wxRect(wxPoint(0, 0), rect.GetSize()), style);
    if (!app().getOperationManager().getOperationAt(row))
        return;

    // The box belongs to every row: drawn whatever its size, in the middle
    // of the row's first lines.
    const wxBitmap box = checkBox(grid, row, col);
    // Centred in the configured item height, so the box stays at the top when wrapped lines make
    // the row taller: a box of 16 in a height of 40 starts at 12.
    if (box.IsOk())
        dc.DrawBitmap(box, horizontalSpace, (itemHeight - box.GetHeight()) / 2, true);

    const GridCellPainting::CellTexts texts = cellTexts(grid, row, col, rect.GetWidth(), isSelected);
    GridCellPainting::keepRowFitted(grid, row, texts.height);
    GridCellPainting::setTextColours(dc, style);
    for (const GridCellPainting::CellText& line : texts.lines)
        dc.DrawText(line.text, line.at);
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
