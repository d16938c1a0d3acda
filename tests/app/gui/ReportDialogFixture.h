/*
 * Supplies what tests of the open report dialog need: OEM values and translated strings in the
 * form a ReportRun takes, and a wrapper that creates, operates and finally destroys the dialog.
 * OpenReport sends its events straight to the button or grid, so a handler has finished when the
 * call returns and the grid's cells or the preview text can be checked at once.
 */
#pragma once

#include "app/gui/KIVReport.h"
#include "app/gui/ReportHTMLWindow.h"
#include "tests/app/gui/ReportFixture.h"

#include <wx/grid.h>

#include <string>
#include <vector>

namespace GuiTest
{

inline const std::string kindIcon = "UI/Graphics/OperationIcons/BenchmarkSequentialRead";

// Extra settings are appended behind the defaults, and the whole list then passes through
// reportOEM(), as the pictures of the builder tests do.
inline std::vector<TestSupport::OEMSetting> reportDialogOEM(std::vector<TestSupport::OEMSetting> extra = {})
{
    std::vector<TestSupport::OEMSetting> oem = {
        pngSetting(kindIcon, *wxBLUE),
        pngSetting("UI/Graphics/WindowReport/CheckboxOn", *wxGREEN, 12),
        pngSetting("UI/Graphics/WindowReport/CheckboxOff", *wxRED, 12),
        {"UI/Config/ReportSelectionList/ItemHeight", OEMPayload(int32_t(40))},
        {"UI/Config/ReportSelectionList/IconWidth", OEMPayload(int32_t(32))},
        {"UI/Config/ReportSelectionList/VerticalSpace", OEMPayload(int32_t(3))},
        {"UI/Config/ReportSelectionList/HorizontalSpace", OEMPayload(int32_t(6))},
        {"UI/Config/ReportWindow/ButtonLabelWidth", OEMPayload(int32_t(70))},
    };
    // Gives each button a picture under its own path, for example
    // UI/Graphics/WindowReport/ButtonSave/Default.
    for (const char* button : {"ButtonSelectAll", "ButtonSelectNone", "ButtonToggle", "ButtonSave", "ButtonPrint",
                               "ButtonClose"})
        oem.push_back(pngSetting(std::string("UI/Graphics/WindowReport/") + button + "/Default", *wxCYAN, 24));
    for (TestSupport::OEMSetting& setting : extra)
        oem.push_back(std::move(setting));
    return reportOEM(std::move(oem));
}

// HEAD and TAIL frame the place of the entries, and each entry holds the word ENTRY once, so
// count() can tell how many were inserted. The ampersand in "Save & go" matters because wxWidgets
// labels use that character to mark a shortcut key.
inline const std::string dialogStrings =
    stringEntry("WindowReport.HTMLDocument",
                "<html><head><meta charset=\"utf-8\"><title>R</title></head><body><p>HEAD</p>%REPORT%<p>TAIL</p>"
                "</body></html>") +
    stringEntry("WindowReport.HTMLReportEntry",
                "<p><img src=\"$(OperationImageFile)\">ENTRY $(OperationName) [$(VolumeLabel)] $(OperationStatusProgressPercent)</p>") +
    stringEntry("WindowReport.Title", "Report title") + stringEntry("WindowReport.FileFilterHTML", "Pages ") +
    stringEntry("WindowReport.FileFilterAll", "All ") + stringEntry("WindowReport.SaveDialogMessage", "Save as") +
    stringEntry("ReportWindow.OverwriteWarningMessage", "Replace $(Filename)?") +
    stringEntry("ReportWindow.OverwriteWarningTitle", "Replace") +
    stringEntry("WindowReport.SaveErrorMessage", "Not saved $(Filename): $(Error)") +
    stringEntry("WindowReport.SaveErrorTitle", "Error") + stringEntry("WindowReport.ButtonSave", "Save & go");

// The report dialog as the main window makes it, destroyed at the end.
class OpenReport
{
public:
    // The dialog has no parent that would destroy it, so this object has to do so.
    OpenReport()
        : FDialog(new KIVReport(nullptr, KIVReport::dialogWindowId, "KIVReport", wxDefaultPosition, wxSize(800, 560),
                                wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL))
    {
    }
    // Destroy() is the wxWidgets way to end a window: a top-level one is deleted later, once its
    // pending events are dealt with.
    ~OpenReport() { FDialog->Destroy(); }
    // A copy would hold the same dialog and destroy it a second time.
    OpenReport(const OpenReport&) = delete;
    OpenReport& operator=(const OpenReport&) = delete;

    KIVReport* operator->() { return FDialog; }
    KIVReport& operator*() { return *FDialog; }

    // The id has to belong to a window inside the dialog, as the result of FindWindow is used
    // unchecked. A command event climbs from the button to its parents, so handlers bound in the
    // dialog get it too.
    void click(wxWindowID button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button);
        event.SetEventObject(FDialog->FindWindow(button));
        FDialog->FindWindow(button)->GetEventHandler()->ProcessEvent(event);
    }
    // Only the row and the horizontal position can be chosen; the column is always 0 and y is 5.
    void clickCell(int row, int x)
    {
        wxGridEvent event(KIVReport::gridId, wxEVT_GRID_CELL_LEFT_CLICK, FDialog->selectionGrid(), row, 0, x, 5);
        FDialog->selectionGrid()->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<std::string> cells()
    {
        std::vector<std::string> texts;
        for (int row = 0; row < FDialog->selectionGrid()->GetNumberRows(); ++row)
            texts.push_back(FDialog->selectionGrid()->GetCellValue(row, 0).utf8_string());
        return texts;
    }
    std::string previewText()
    {
        // Refreshing first makes the text follow the present selection instead of that of an
        // earlier refresh.
        FDialog->refreshPreview();
        return FDialog->preview()->ToText().utf8_string();
    }

private:
    KIVReport* FDialog;
};

inline size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    // The search goes on one character after each match, so overlapping ones count as well: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

} // namespace GuiTest
