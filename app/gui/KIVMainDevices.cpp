// The device list of the main window and the six lines about the selected
// device.

#include "app/DeviceRescan.h"
#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/KIVMain.h"
#include "devices/Device.h"
#include "translation/VariableSet.h"

#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace
{

// The frame gets idle events while a modal dialog runs; such a dialog (a
// wizard, the report, a message) may hold device wrappers.
bool modalDialogOpen()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
            return true;
    return false;
}

} // namespace

int KIVMain::selectedDeviceRow()
{
    const wxArrayInt rows = FDeviceGrid->GetSelectedRows();
    if (rows.empty())
        return -1;
    const int row = rows[0];
    return row >= 0 && row < app().getDeviceCount() ? row : -1;
}

std::string KIVMain::getSelectedDeviceIdentifier()
{
    const int row = selectedDeviceRow();
    return row >= 0 ? app().getDevice(row)->getIdentifier() : std::string();
}

bool KIVMain::canRebuildDeviceList() const
{
    return !FRebuilding && !app().getOperationManager().isRunning() && !modalDialogOpen();
}

void KIVMain::refreshDeviceList()
{
    if (FRebuilding)
        return;
    FRebuilding = true;
    FDeviceListChanged = false;
    SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
    FDeviceGrid->BeginBatch();
    const std::string remembered = getSelectedDeviceIdentifier();
    app().refreshDevices();
    if (FDeviceGrid->GetNumberRows() > 0)
        FDeviceGrid->DeleteRows(0, FDeviceGrid->GetNumberRows());
    const int count = app().getDeviceCount();
    if (count > 0)
        FDeviceGrid->AppendRows(count);
    for (int index = 0; index < count; ++index)
        FDeviceGrid->SetCellValue(index, 0, wxString::FromUTF8(app().getDevice(index)->getIdentifier()));
    // Fitting measures every row's texts, the longest step with many devices
    // listed: the timer ticks before and after it, the rows then matching
    // the merged list.
    yieldForDisplay();
    GridCellPainting::fitRowHeights(*FDeviceGrid);
    yieldForDisplay();
    selectDevice(remembered);
    FDeviceGrid->EndBatch();
    // The operation rows name their devices: a device that went changes
    // what they say and how many lines that takes.
    repaintOperations();
    SetCursor(wxCursor(wxCURSOR_ARROW));
    FRebuilding = false;
}

void KIVMain::selectDevice(const std::string& identifier)
{
    for (int index = 0; index < app().getDeviceCount(); ++index)
        if (app().getDevice(index)->getIdentifier() == identifier)
        {
            selectDeviceRow(index);
            return;
        }
    selectDeviceRow(-1);
    // A rebuild has already dropped the selection of a device that went:
    // the lines would go on describing it.
    updateDeviceInfo();
}

void KIVMain::selectDeviceRow(int row)
{
    if (row >= 0)
    {
        FDeviceGrid->SelectRow(row, false);
        FDeviceGrid->MakeCellVisible(row, 0);
        updateDeviceInfo();
        return;
    }
    const int selected = selectedDeviceRow();
    if (selected < 0)
        return;
    FDeviceGrid->DeselectRow(selected);
    updateDeviceInfo();
}

void KIVMain::updateDeviceInfo()
{
    const KIVDevice* device = app().findDevice(getSelectedDeviceIdentifier());
    const char* kind = nullptr;
    if (device != nullptr && device->getDevice() != nullptr)
    {
        switch (device->getDevice()->getDeviceClass())
        {
        case Devices::dcPhysical:
            kind = "WindowMain.PhysicalDeviceInfoLine";
            break;
        case Devices::dcLogical:
            kind = "WindowMain.LogicalDeviceInfoLine";
            break;
        default:
            break;
        }
    }
    Translation::VariableSet variables;
    if (kind != nullptr)
        device->exportVariables(variables);
    for (int line = 0; line < infoLineCount; ++line)
    {
        const wxString text = kind != nullptr ? wxString(app().translate(
                                                    kind + std::to_string(line + 1), &variables))
                                              : wxString();
        FInfoLines[line]->SetLabelText(text);
    }
    wrapDeviceInfoLines();
    FDevicePane->Layout();
    updateButtonStates();
}

void KIVMain::OnGridSelectCell(wxGridEvent& event)
{
    event.Skip();
    updateDeviceInfo();
}

void KIVMain::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (FDeviceListChanged && canRebuildDeviceList())
        refreshDeviceList();
    updateButtonStates();
}

void KIVMain::onDeviceListChanged()
{
    FDeviceListChanged = true;
}

void KIVMain::OnButtonrescanClick(wxCommandEvent&)
{
    onDeviceListChanged();
}
