/*
 * Keeps the choice of operations in the text of the grid's first column: the operation's number
 * followed by ":on" or ":off". The buttons and clicks on the check box rewrite that text through
 * setRowSelected, and the report reads it back with isRowSelected. Each change only marks the
 * preview dirty; OnIdle rebuilds it later, so several changes in a row cost one rebuild.
 */
#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "framework/OEMLookup.h"
#include "framework/OEMPaths.h"
#include "framework/WXBitmap.h"
#include "oem/OEMValue.h"

#include <cstdint>

namespace
{

constexpr const char* offSuffix = ":off";

// The leading base-10 integer, as sscanf("%i")'s caller expects: no digits
// give 0; the value is kept within 32 bits.
int32_t leadingNumber(const std::string& text)
{
    // 64 bits hold the step before the limit: even INT32_MAX times ten plus nine fits, and is then
    // cut back to INT32_MAX.
    int64_t number = 0;
    size_t index = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        index = 1;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index)
    {
        number = number * 10 + (text[index] - '0');
        if (number > INT32_MAX)
            number = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -number : number);
}

} // namespace

bool KIVReport::isRowSelected(const std::string& cellText)
{
    const std::string suffix = offSuffix;
    // Anything but a closing ":off" counts as selected: "3" and "3:on" are, "3:off" is not. The
    // size is tested first, as the subtraction would wrap on a shorter text.
    return !(cellText.size() >= suffix.size() &&
             cellText.compare(cellText.size() - suffix.size(), suffix.size(), suffix) == 0);
}

std::string KIVReport::setRowSelected(const std::string& cellText, bool selected)
{
    // Keeps the number and replaces the rest, so "3:off" switched on becomes "3:on" and suffixes
    // never pile up.
    return std::to_string(leadingNumber(cellText)) + (selected ? ":on" : offSuffix);
}

// True or false sets every row alike; no value flips each row by its own state.
void KIVReport::setAllRows(std::optional<bool> selected)
{
    const int32_t count = app().getOperationManager().getOperationCount();
    // Bounded by the grid too, which may have fewer rows than there are operations now.
    for (int32_t row = 0; row < count && row < FGrid->GetNumberRows(); ++row)
    {
        const std::string cell = FGrid->GetCellValue(row, 0).utf8_string();
        const bool on = selected ? *selected : !isRowSelected(cell);
        FGrid->SetCellValue(row, 0, wxString::FromUTF8(setRowSelected(cell, on)));
    }
    previewDirty = true;
}

void KIVReport::flipRow(int row)
{
    if (row < 0 || row >= FGrid->GetNumberRows())
        return;
    const std::string cell = FGrid->GetCellValue(row, 0).utf8_string();
    FGrid->SetCellValue(row, 0, wxString::FromUTF8(setRowSelected(cell, !isRowSelected(cell))));
    previewDirty = true;
}

void KIVReport::OnButtonselectallClick(wxCommandEvent& event)
{
    event.StopPropagation();
    setAllRows(true);
}

void KIVReport::OnButtonselectnoneClick(wxCommandEvent& event)
{
    event.StopPropagation();
    setAllRows(false);
}

void KIVReport::OnButtontoggleClick(wxCommandEvent& event)
{
    event.StopPropagation();
    setAllRows(std::nullopt);
}

void KIVReport::OnGridCellLeftClick(wxGridEvent& event)
{
    event.Skip();
    // Only a click on the check box switches the row; the band is measured
    // from the grid window's left edge, where the box is while the grid is
    // not scrolled sideways.
    const int32_t left = readOEMInt("UI/Config/ReportSelectionList/HorizontalSpace");
    const OEMValue* box =
        WXUtils::findOEMValue(Application::OEMPaths::reportCheckboxOn, "KIVReport::OnGridCellLeftClick");
    const wxBitmap picture = box ? WXUtils::bitmapFromOEMValue(*box) : wxNullBitmap;
    // Without a usable picture the width is 0 and no click switches a row. With left 4 and width
    // 16, x from 4 to 19 does.
    const int32_t width = picture.IsOk() ? picture.GetWidth() : 0;
    const int x = event.GetPosition().x;
    if (x >= left && x < left + width)
        flipRow(event.GetRow());
}

void KIVReport::OnGridSize(wxSizeEvent& event)
{
    event.Skip();
    if (FGrid && FGrid->GetNumberCols() > 0)
        FGrid->SetColSize(0, FGrid->GetClientSize().GetWidth());
}
