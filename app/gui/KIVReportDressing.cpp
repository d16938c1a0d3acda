/*
 * Gives the report window its OEM look and its translated texts, and fills the selection grid with
 * one row for each operation. The buttons' OEM groups, captions, panels and controllers live in
 * parallel arrays, so one index has to mean the same button in all of them. Numbers from the OEM
 * configuration arrive through readOEMInt, which the grid's click handling shares. The layout
 * comes last, once texts and widths are final.
 */
#include "app/gui/GridCellRendererReportSelection.h"
#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "framework/OEMLookup.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace
{

constexpr const char* dressFunction = "KIVReport::applyOEMAndTexts";
constexpr const char* selectionList = "UI/Config/ReportSelectionList/";

// One button's OEM style group and the translation id of its caption; the position in the table
// ties them to FGroups and FButtonControllers.
struct ButtonTexts
{
    const char* oemGroup;
    const char* caption;
};

// In the order of the button groups and their controllers.
constexpr ButtonTexts buttonTexts[6] = {
    {"UI/Graphics/WindowReport/ButtonSelectAll", "WindowReport.ButtonSelectAll"},
    {"UI/Graphics/WindowReport/ButtonSelectNone", "WindowReport.ButtonSelectNone"},
    {"UI/Graphics/WindowReport/ButtonToggle", "WindowReport.ButtonToggle"},
    {"UI/Graphics/WindowReport/ButtonSave", "WindowReport.ButtonSave"},
    {"UI/Graphics/WindowReport/ButtonPrint", "WindowReport.ButtonPrint"},
    {"UI/Graphics/WindowReport/ButtonClose", "WindowReport.ButtonClose"},
};

wxString text(const char* id)
{
    return wxString(app().translate(id, nullptr));
}

} // namespace

// Gives -1 for a missing value and for one of another type, so callers cannot tell the two apart.
int32_t KIVReport::readOEMInt(const std::string& path)
{
    const OEMValue* value = WXUtils::findOEMValue(path, dressFunction);
    return value && value->valueType() == OEMValueType::Int32 ? value->getInt32() : -1;
}

void KIVReport::applyOEMAndTexts()
{
    dressButtons();
    app().applyStyle(FMainPanel, "Main");
    app().applyStyle(FSelectionHeader, "HeaderLabel");
    app().applyStyle(FPreviewHeader, "HeaderLabel");
    SetTitle(text("WindowReport.Title"));
    FSelectionHeader->SetLabelText(text("WindowReport.SelectReportsHeader"));
    FPreviewHeader->SetLabelText(text("WindowReport.ReportHeader"));
    const int32_t labelWidth = readOEMInt("UI/Config/ReportWindow/ButtonLabelWidth");
    for (size_t index = 0; index < 6; ++index)
    {
        ButtonGroup& group = FGroups[index];
        app().applyStyle(group.panel, "Main");
        app().applyStyle(group.caption, "ButtonLabel");
        group.caption->SetLabelText(text(buttonTexts[index].caption));
        // A width of -1, from a missing setting, leaves the panel's present width alone, and as a
        // minimum it sets no limit.
        group.panel->SetSize(labelWidth, group.panel->GetSize().GetHeight());
        group.panel->SetMinSize(wxSize(labelWidth, -1));
    }
    dressGrid();
    Layout();
}

void KIVReport::dressButtons()
{
    for (size_t index = 0; index < 6; ++index)
    {
        // Attached before the style is looked up, so the controller has its button even when the
        // OEM group is missing.
        FButtonControllers[index].attach(FGroups[index].button);
        // A missing group leaves an unstyled button that works.
        if (const OEM::Group* group = WXUtils::findOEMGroup(buttonTexts[index].oemGroup, dressFunction))
            FButtonControllers[index].loadStyle(*group);
    }
}

void KIVReport::dressGrid()
{
    // The grid takes over the renderer with SetDefaultRenderer and releases it itself; it must not
    // be deleted here.
    auto* renderer = new GridCellRendererReportSelection;
    renderer->itemHeight = readOEMInt(selectionList + std::string("ItemHeight"));
    renderer->iconWidth = readOEMInt(selectionList + std::string("IconWidth"));
    renderer->verticalSpace = readOEMInt(selectionList + std::string("VerticalSpace"));
    renderer->horizontalSpace = readOEMInt(selectionList + std::string("HorizontalSpace"));
    renderer->textPrefix = "WindowReport.";

    // With both label areas hidden, the single column can take the whole client width, which
    // OnGridSize gives it.
    FGrid->SetColLabelSize(0);
    FGrid->SetRowLabelSize(0);
    FGrid->EnableEditing(false);
    FGrid->SetDefaultRowSize(renderer->itemHeight, true);
    FGrid->EnableGridLines(false);
    FGrid->SetSelectionMode(wxGrid::wxGridSelectRows);
    FGrid->SetCellHighlightROPenWidth(0);
    FGrid->SetCellHighlightPenWidth(0);
    FGrid->SetDefaultRenderer(renderer);

    // The rows are made anew on each call, so earlier choices are dropped.
    if (FGrid->GetNumberRows() > 0)
        FGrid->DeleteRows(0, FGrid->GetNumberRows());
    const int32_t count = app().getOperationManager().getOperationCount();
    for (int32_t index = 0; index < count; ++index)
    {
        FGrid->InsertRows(index, 1);
        // The cell holds the operation's index as text. A bare "3" has no ":off" at its end, so
        // isRowSelected takes it as selected and every row starts switched on.
        FGrid->SetCellValue(index, 0, wxString::Format("%i", index));
    }
    GridCellPainting::fitRowHeights(*FGrid);
}
