/*
 * Turns an operation into the picture and text of one grid cell. Draw and cellTexts both find the
 * operation through the id in the cell's text. Draw takes its lines and their positions from
 * cellTexts, which goes through the inherited text cache and hands it layOut as the way to make
 * them. Positions are relative to the cell's corner, and Draw paints on a canvas with that same
 * origin. layOut and Draw must agree on where the header ends, because the progress bar starts
 * there and layOut reserves its height.
 */
#include "app/gui/GridCellRendererOperation.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/OperationIconPaths.h"
#include "app/gui/OperationVariables.h"
#include "app/gui/StatusVariables.h"
#include "framework/Controller.h"
#include "framework/OEMLookup.h"
#include "translation/VariableSet.h"

GridCellRendererOperation::~GridCellRendererOperation() = default;

namespace
{

const char* styleOf(bool isSelected)
{
    return isSelected ? "OperationListSelection" : "OperationList";
}

// Null for an empty cell, without asking the manager; both callers test the result before they use
// it.
const Operations::Operation* operationOfRow(wxGrid& grid, int row, int col)
{
    const std::string id = grid.GetCellValue(row, col).utf8_string();
    return id.empty() ? nullptr : app().getOperationManager().getOperation(id);
}

} // namespace

GridCellPainting::CellTexts GridCellRendererOperation::cellTexts(wxGrid& grid, int row, int col, wxCoord width,
                                                                 bool isSelected)
{
    const Operations::Operation* operation = operationOfRow(grid, row, col);
    if (!operation)
    {
        // Without an operation there are no lines, and the row keeps the configured height.
        GridCellPainting::CellTexts texts;
        texts.height = itemHeight;
        return texts;
    }
    // The texts follow the snapshot, the device and the language: made from
    // the variables, they are kept while those stay the same, so a repaint
    // of a row whose operation did not move evaluates no template.
    const Operations::OperationStatus status = operation->getStatus();
    Translation::VariableSet variables;
    // Fills the variables for the templates and gives the device; a null one selects the
    // "NoDevice" texts below.
    const KIVDevice* device = exportOperationVariables(*operation, variables);
    GridCellPainting::CellTextSource source;
    source.ids.emplace_back(device ? "OperationList.Header" : "OperationList.HeaderNoDevice");
    // While the operation runs, the progress bar takes the status line's place.
    if (status.state != Operations::osRunning)
        source.ids.emplace_back(device ? "OperationList.Status" : "OperationList.StatusNoDevice");
    source.variables = variables.variables();
    source.font = app().getStyleFont(styleOf(isSelected));
    // The numbers layOut's result depends on. They are part of the source so that a column dragged
    // from 300 to 200 pixels gets its lines wrapped again.
    source.geometry = {width, itemHeight, iconWidth, verticalSpace, horizontalSpace};
    source.translations = Application::translationRevision();
    // Copied because `source` is moved into the call below, while the callback still needs the ids
    // and the font.
    const std::vector<std::string> ids = source.ids;
    const wxFont font = source.font;
    // Selected and plain texts go under separate keys, since the two styles can have different
    // fonts and so different line breaks.
    return FTexts.texts(operation->getId() + (isSelected ? ":selected" : ""), std::move(source),
                        [&] { return layOut(grid, ids, variables, font, width); });
}

GridCellPainting::CellTexts GridCellRendererOperation::layOut(const wxGrid& grid, const std::vector<std::string>& ids,
                                                              const Translation::VariableSet& variables,
                                                              const wxFont& font, wxCoord width) const
{
    GridCellPainting::CellTexts texts;
    texts.font = font;
    texts.lineHeight = GridCellPainting::lineHeight(grid, font);
    // With an icon width of 32, a space of 4 and a column of 300, text starts at 40 and has 256
    // pixels to wrap in.
    const wxCoord tx = iconWidth + 2 * horizontalSpace;
    const wxCoord room = width - tx - horizontalSpace;
    wxCoord y = verticalSpace;
    for (const wxString& line : GridCellPainting::wrapText(grid, font, app().translate(ids.front(), &variables), room))
    {
        texts.lines.push_back({line, wxPoint(tx, y)});
        y += texts.lineHeight;
    }
    y += verticalSpace;
    // A single id means the operation runs: one line's height is reserved for the bar. With a
    // space of 4 and lines of 16, a one-line header ends at 20, the gap brings y to 24 and the
    // reserve to 40.
    if (ids.size() < 2)
        y += texts.lineHeight;
    else
        for (const wxString& line : GridCellPainting::wrapText(grid, font, app().translate(ids[1], &variables), room))
        {
            texts.lines.push_back({line, wxPoint(tx, y)});
            y += texts.lineHeight;
        }
    // y stands right below the last line here; the bottom space is handed over separately.
    texts.height = GridCellPainting::rowHeightFor(y, itemHeight, verticalSpace);
    return texts;
}

wxBitmap GridCellRendererOperation::picture(int32_t kind)
{
    // The category's picture, where the OEM data has one, wins over the
    // kind's here (the report prefers the kind's).
    const std::string category = operationCategoryIconPath(kind);
    const bool categoryPicture = WXUtils::optionalOEMValue(category) != nullptr;
    return GridCellPainting::optionalOEMBitmap(FPictures, categoryPicture ? category : operationKindIconPath(kind));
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

    const wxBitmap icon = picture(operation->getKind());
    if (icon.IsOk())
    {
        // Centred in the icon column and in the configured item height, not the real row height,
        // so the icon stays beside the first lines when wrapping makes the row taller. An icon of
        // 24 in a column of 32 starts at 4; one of 40 gives -4 and is left out.
        const int32_t ox = (iconWidth - icon.GetWidth()) / 2;
        const int32_t oy = (itemHeight - icon.GetHeight()) / 2;
        if (ox >= 0 && oy >= 0)
            dc.DrawBitmap(icon, ox, oy, true);
    }

    const GridCellPainting::CellTexts texts = cellTexts(grid, row, col, rect.GetWidth(), isSelected);
    GridCellPainting::keepRowFitted(grid, row, texts.height);
    GridCellPainting::setTextColours(dc, style);
    for (const GridCellPainting::CellText& line : texts.lines)
        dc.DrawText(line.text, line.at);

    if (status.state == Operations::osRunning && !texts.lines.empty())
    {
        // Below the header, to the cell's bottom border.
        const wxCoord tx = texts.lines.back().at.x;
        // The same place where layOut reserved the line: a header line at 4 with height 16 and a
        // space of 4 gives 24.
        const wxCoord ty = texts.lines.back().at.y + texts.lineHeight + verticalSpace;
        const wxCoord barWidth = cell.GetWidth() - horizontalSpace - tx;
        const wxCoord barHeight = cell.GetHeight() - verticalSpace - ty;
        dc.SetBrush(wxBrush(app().getStyleBackgroundColour("ProgressBarLeft"), wxBRUSHSTYLE_SOLID));
        dc.SetPen(wxPen(app().getStyleBorderColour("ProgressBarLeft"), 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(tx, ty, barWidth, barHeight);
        // The whole bar is painted in the "left" colours first, then the part still to do is
        // covered with the "right" ones. For a bar 256 wide at progress 0.25, `done` is 64 and the
        // cover is 192 wide.
        const auto done = static_cast<wxCoord>(static_cast<float>(barWidth) * boundedProgress(status.progress));
        dc.SetBrush(wxBrush(app().getStyleBackgroundColour("ProgressBarRight"), wxBRUSHSTYLE_SOLID));
        dc.SetPen(*wxTRANSPARENT_PEN);
        // One pixel less at top and bottom keeps the frame's horizontal lines visible.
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
