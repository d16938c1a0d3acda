// The operation queue of the main window, its buttons and closing.

#include "app/KIVController.h"
#include "app/gui/AddressOpening.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/KIVMain.h"
#include "app/gui/KIVOptions.h"
#include "app/gui/KIVReport.h"
#include "app/gui/WindowAbout.h"
#include "app/wizard/KIVWizard.h"
#include "app/wizard/WizardControllerBenchmark.h"
#include "app/wizard/WizardControllerDiagnostics.h"
#include "app/wizard/WizardControllerRepair.h"
#include "core/Log.h"
#include "core/TextConversion.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/intl.h>
#include <wx/splitter.h>

#include <algorithm>
#include <memory>

namespace
{

// A help address is handed on as written; only a relative path written
// with Windows separators gets ours.
std::wstring helpTarget(std::wstring address)
{
    const size_t colon = address.find(L':');
    const bool hasScheme = colon != std::wstring::npos && colon > 1 &&
                           std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon),
                                       [](wchar_t c) {
                                           return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                                                  (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
                                       });
    if (!hasScheme)
        std::replace(address.begin(), address.end(), L'\\', L'/');
    return address;
}

} // namespace

void KIVMain::updateButtonStates()
{
    const Operations::OperationManager& manager = app().getOperationManager();
    const bool running = manager.isRunning();
    const bool selected = !getSelectedDeviceIdentifier().empty();
    const bool enabled[mbCount] = {
        !running,                                       // Options
        selected && !running,                           // Diagnostics
        selected && !running,                           // Benchmark
        selected && !running,                           // Repair
        true,                                           // Report
        true,                                           // Help
        true,                                           // About
        !running,                                       // Rescan
        !running,                                       // Exit
        manager.hasPendingOperations() && !running,     // Start
        running,                                        // Cancel
    };
    for (int button = 0; button < mbCount; ++button)
        if (FButtons[button]->IsEnabled() != enabled[button])
            FButtons[button]->Enable(enabled[button]);
}

void KIVMain::repaintOperations()
{
    // A row's lines change with its state (a failure's reason takes more
    // room than a progress bar): each row as tall as they need.
    GridCellPainting::fitRowHeights(*FOperationGrid);
    FOperationGrid->Refresh(false);
}

void KIVMain::onOperationAdded(Operations::Operation& operation)
{
    if (app().getOperationManager().getOperation(operation.getId()) == nullptr)
        return;
    FOperationGrid->AppendRows(1);
    FOperationGrid->SetCellValue(FOperationGrid->GetNumberRows() - 1, 0, wxString::FromUTF8(operation.getId()));
    repaintOperations();
    updateButtonStates();
    // A wizard queues its tasks one after the other: the list scrolls once
    // it has closed and they are all in.
    if (FFirstQueuedRow < 0)
        FFirstQueuedRow = FOperationGrid->GetNumberRows() - 1;
}

void KIVMain::showQueuedRows()
{
    const int first = FFirstQueuedRow;
    FFirstQueuedRow = -1;
    const int rows = FOperationGrid->GetNumberRows();
    if (first < 0 || first >= rows)
        return;
    // The last first, then the first: the first ends up at the top when they
    // do not all fit.
    FOperationGrid->MakeCellVisible(rows - 1, 0);
    FOperationGrid->MakeCellVisible(first, 0);
}

int KIVMain::operationRow(const std::string& id) const
{
    const wxString cell = wxString::FromUTF8(id);
    for (int row = 0; row < FOperationGrid->GetNumberRows(); ++row)
        if (FOperationGrid->GetCellValue(row, 0) == cell)
            return row;
    return -1;
}

void KIVMain::onOperationRemoved(Operations::Operation& operation)
{
    const int row = operationRow(operation.getId());
    if (row < 0)
        return;
    FOperationGrid->DeleteRows(row);
    updateButtonStates();
}

void KIVMain::onOperationProgress(Operations::Operation& operation)
{
    // Mostly the bar moves; a change of state comes this way too (the bar
    // takes the status line's place): that row alone is measured again.
    GridCellPainting::fitRowHeight(*FOperationGrid, operationRow(operation.getId()));
    FOperationGrid->Refresh(false);
}

bool KIVMain::onOperationStarted(Operations::Operation& operation)
{
    // A long queue scrolls: the running row is the one whose progress the
    // user wants to see.
    if (const int row = operationRow(operation.getId()); row >= 0)
        FOperationGrid->MakeCellVisible(row, 0);
    repaintOperations();
    updateButtonStates();
    return true;
}

bool KIVMain::onOperationFinished(Operations::Operation& operation)
{
    repaintOperations();
    const Operations::Operation* known = app().getOperationManager().getOperation(operation.getId());
    if (known == nullptr)
        return false;
    // A failed backup or restore stops nothing here: the worker holds back
    // the operations of its device behind it (the next Start runs it again
    // first), and the operations of other devices go on.
    updateButtonStates();
    return true;
}

void KIVMain::onAllOperationsFinished()
{
    repaintOperations();
    // Linux leaves a volume unmounted after a run and re-reads a rewritten
    // partition table: the list should show what the system holds now.
    if (app().getOperationManager().devicesChanged())
        FDeviceListChanged = true;
    updateButtonStates();
}

std::unique_ptr<WizardController> KIVMain::makeWizardController(EWizard kind, KIVDevice* device)
{
    switch (kind)
    {
    case wzDiagnostics:
        return std::make_unique<WizardControllerDiagnostics>(device);
    case wzBenchmark:
        return std::make_unique<WizardControllerBenchmark>(device);
    case wzRepair:
        return std::make_unique<WizardControllerRepair>(device);
    }
    return nullptr;
}

void KIVMain::runWizard(EWizard kind)
{
    const std::string identifier = getSelectedDeviceIdentifier();
    if (identifier.empty())
        return;
    KIVDevice* device = app().findDevice(identifier);
    if (device == nullptr)
        return;
    // Declared in this order so that the wizard goes before its controller.
    const std::unique_ptr<WizardController> controller = makeWizardController(kind, device);
    {
        KIVWizard wizard(this, KIVWizard::dialogId, wxGetTranslation("KIVWizard"), wxDefaultPosition, wxSize(600, 400),
                         wxCAPTION | wxTAB_TRAVERSAL);
        FFirstQueuedRow = -1;
        wizard.run(controller.get());
        updateButtonStates();
    }
    showQueuedRows();
}

void KIVMain::OnButtondiagnosticsClick(wxCommandEvent&)
{
    runWizard(wzDiagnostics);
}

void KIVMain::OnButtonbenchmarkClick(wxCommandEvent&)
{
    runWizard(wzBenchmark);
}

void KIVMain::OnButtonrepairClick(wxCommandEvent&)
{
    runWizard(wzRepair);
}

void KIVMain::OnButtonoptionsClick(wxCommandEvent&)
{
    {
        KIVOptions options(this, KIVOptions::dialogId, wxGetTranslation("KIVOptions"), wxDefaultPosition,
                           wxSize(400, 300), wxCAPTION | wxTAB_TRAVERSAL);
        options.ShowModal();
    }
    // However it was closed: the show settings may have changed more than once.
    onDeviceListChanged();
    updateButtonStates();
}

void KIVMain::OnButtonreportClick(wxCommandEvent&)
{
    {
        KIVReport report(this, KIVReport::dialogWindowId, wxGetTranslation("KIVReport"), wxDefaultPosition,
                         wxSize(800, 560), wxCAPTION | wxTAB_TRAVERSAL | wxCLOSE_BOX);
        report.ShowModal();
    }
    updateButtonStates();
}

void KIVMain::OnButtonaboutClick(wxCommandEvent&)
{
    WindowAbout about(this, WindowAbout::dialogId, wxGetTranslation("WindowAbout"), wxDefaultPosition,
                      wxSize(450, 420), wxCAPTION | wxTAB_TRAVERSAL);
    about.ShowModal();
}

void KIVMain::OnButtonhelpClick(wxCommandEvent&)
{
    const std::wstring address = helpTarget(app().translate("WindowMain.HelpURL", nullptr));
    const std::string& resources = app().applicationResourcePath();
    LOG_OBJECT(Log::levWarning, "KIVMain::OnButtonhelpClick")
        << "Attempting to open " << Utils::toUtf8(address) << " from " << resources;
    openAddress(Utils::toUtf8(address), resources, this);
}

void KIVMain::OnButtonexitClick(wxCommandEvent&)
{
    Close(false);
}

void KIVMain::OnButtonstartClick(wxCommandEvent&)
{
    app().getOperationManager().start();
    // Start itself changes states before the worker says anything: an
    // operation whose device went fails, a held-back one is queued again.
    repaintOperations();
    updateButtonStates();
}

void KIVMain::OnButtoncancelClick(wxCommandEvent&)
{
    app().getOperationManager().cancel();
    updateButtonStates();
}

void KIVMain::OnCloseWindow(wxCloseEvent& event)
{
    app().saveWindowPlacement(this, windowName);
    app().saveSashPosition(FSplitter, windowName);
    if (!app().getOperationManager().isRunning())
    {
        event.Skip();
        return;
    }
    // A forced close during a run is neither let through nor refused: the
    // frame stays, since the worker still reads the device wrappers.
    if (event.CanVeto())
        event.Veto();
}
