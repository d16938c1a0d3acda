#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "app/gui/ReportHTMLWindow.h"
#include "core/TextConversion.h"
#include "core/TimeValues.h"
#include "framework/Controller.h"
#include "translation/VariableSet.h"

std::wstring KIVReport::buildReportHTML(const std::wstring& imageFolder)
{
    return buildReportHTML(imageFolder, gridSelection());
}

KIVReport::SelectionReader KIVReport::gridSelection() const
{
    // wxGrid asserts on a row it does not have: such a row is not selected.
    return [this](int32_t row) -> std::optional<std::string> {
        if (!FGrid || row < 0 || row >= FGrid->GetNumberRows() || FGrid->GetNumberCols() < 1)
            return std::nullopt;
        return FGrid->GetCellValue(row, 0).utf8_string();
    };
}

KIVReport::PreviewSource KIVReport::previewSource() const
{
    PreviewSource source;
    source.translations = Application::translationRevision();
    for (const Operations::Operation* operation : selectedOperations(gridSelection()))
    {
        Translation::VariableSet variables;
        exportEntryVariables(*operation, variables);
        source.entries.emplace_back(operation->getId(), variables.variables());
    }
    return source;
}

void KIVReport::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // At most one rebuild per clock second, however often a run reports.
    const uint64_t second = Utils::nowMicroseconds() / 1000000;
    if (previewDirty && second != lastPreviewRefresh / 1000000)
        refreshPreview();
}

void KIVReport::refreshPreview()
{
    lastPreviewRefresh = Utils::nowMicroseconds();
    previewDirty = false;
    if (!FPreview)
        return;
    // A run marks the preview on every progress, mostly of operations it
    // may not show: the page is made and set again only when the shown
    // operations, their snapshots, devices or the language changed.
    PreviewSource source = previewSource();
    if (FShownPreview && *FShownPreview == source)
        return;
    FShownPreview = std::move(source);
    const std::wstring document = buildReportHTML(Utils::toWide(app().appUserDataPath()));
    int x = 0;
    int y = 0;
    FPreview->GetViewStart(&x, &y);
    FPreview->Freeze();
    FPreview->SetPage(wxString(document));
    FPreview->Scroll(x, y);
    FPreview->Thaw();
}
