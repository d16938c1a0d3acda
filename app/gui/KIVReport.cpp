#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/ReportHTMLWindow.h"
#include "framework/ProgramIcon.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(KIVReport, wxDialog);

wxBEGIN_EVENT_TABLE(KIVReport, wxDialog)
    EVT_IDLE(KIVReport::OnIdle)
    EVT_GRID_CELL_LEFT_CLICK(KIVReport::OnGridCellLeftClick)
    EVT_BUTTON(KIVReport::SelectAllButtonId, KIVReport::OnButtonselectallClick)
    EVT_BUTTON(KIVReport::SelectNoneButtonId, KIVReport::OnButtonselectnoneClick)
    EVT_BUTTON(KIVReport::ToggleButtonId, KIVReport::OnButtontoggleClick)
    EVT_BUTTON(KIVReport::SaveButtonId, KIVReport::OnButtonsaveClick)
    EVT_BUTTON(KIVReport::PrintButtonId, KIVReport::OnButtonprintClick)
    EVT_BUTTON(KIVReport::CloseButtonId, KIVReport::OnButtoncloseClick)
wxEND_EVENT_TABLE()

namespace
{
constexpr int border = 5;
constexpr long panelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;
constexpr long labelStyle = wxALIGN_CENTRE | wxST_NO_AUTORESIZE;
} // namespace

KIVReport::KIVReport()
{
    Init();
}

KIVReport::KIVReport(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style)
{
    Init();
    Create(parent, id, title, position, size, style);
}

KIVReport::~KIVReport()
{
    if (applicationController)
        applicationController->getOperationManager().removeListener(this);
}

void KIVReport::Init()
{
    FMainPanel = nullptr;
    FSelectionHeader = nullptr;
    FGrid = nullptr;
    FPreviewHeader = nullptr;
    FPreview = nullptr;
    for (ButtonGroup& group : FGroups)
        group = ButtonGroup();
    if (applicationController)
        applicationController->getOperationManager().addListener(this);
    previewDirty = true;
}

bool KIVReport::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
{
    wxDialog::Create(parent, id, title, position, size, style, "dialog");
    CreateControls();
    Centre(wxBOTH);
    applyOEMAndTexts();
    previewDirty = true;
    return true;
}

KIVReport::ButtonGroup KIVReport::addButtonGroup(wxSizer& row, wxWindowID panelId, wxWindowID buttonId,
                                                 const char* placeholder)
{
    ButtonGroup group;
    group.panel = new wxPanel(FMainPanel, panelId, wxDefaultPosition, wxDefaultSize, panelStyle, "panel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    group.panel->SetSizer(sizer);
    group.button = new wxBitmapButton(group.panel, buttonId, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE, wxDefaultValidator, "button");
    sizer->Add(group.button, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    group.caption = new wxStaticText(group.panel, wxID_STATIC, wxGetTranslation(placeholder), wxDefaultPosition,
                                     wxDefaultSize, labelStyle, "staticText");
    sizer->Add(group.caption, 0, wxEXPAND | wxALL, border);
    row.Add(group.panel, 0, wxALIGN_CENTER_VERTICAL);
    return group;
}

void KIVReport::CreateControls()
{
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(dialogSizer);
    FMainPanel = new wxPanel(this, MainPanelId, wxDefaultPosition, wxDefaultSize, panelStyle, "panel");
    dialogSizer->Add(FMainPanel, 1, wxEXPAND);
    auto* mainSizer = new wxBoxSizer(wxHORIZONTAL);
    FMainPanel->SetSizer(mainSizer);

    auto* left = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(left, 0, wxEXPAND | wxALL, border);
    FSelectionHeader = new wxStaticText(FMainPanel, wxID_STATIC, wxGetTranslation("LabelSelectReports"),
                                        wxDefaultPosition, wxDefaultSize, labelStyle, "staticText");
    left->Add(FSelectionHeader, 0, wxEXPAND | wxALL, border);
    FGrid = new wxGrid(FMainPanel, GridId, wxDefaultPosition, wxSize(200, 150),
                       wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL, "grid");
    FGrid->SetDefaultColSize(50);
    FGrid->SetDefaultRowSize(25);
    FGrid->SetColLabelSize(25);
    FGrid->SetRowLabelSize(50);
    FGrid->CreateGrid(1, 1, wxGrid::wxGridSelectRows);
    left->Add(FGrid, 1, wxEXPAND | wxALL, border);
    auto* leftButtons = new wxBoxSizer(wxHORIZONTAL);
    left->Add(leftButtons, 0, wxEXPAND | wxALL, border);
    leftButtons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, border);
    FGroups[0] = addButtonGroup(*leftButtons, SelectAllPanelId, SelectAllButtonId, "LabelSelectAll");
    FGroups[1] = addButtonGroup(*leftButtons, SelectNonePanelId, SelectNoneButtonId, "LabelSelectNone");
    FGroups[2] = addButtonGroup(*leftButtons, TogglePanelId, ToggleButtonId, "LabelToggle");

    auto* right = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(right, 1, wxEXPAND | wxALL, border);
    FPreviewHeader = new wxStaticText(FMainPanel, wxID_STATIC, wxGetTranslation("LabelReport"), wxDefaultPosition,
                                      wxDefaultSize, labelStyle, "staticText");
    right->Add(FPreviewHeader, 0, wxEXPAND | wxALL, border);
    FPreview = new ReportHTMLWindow(FMainPanel, PreviewId, wxDefaultPosition, wxSize(200, 150),
                                    wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL | wxHW_SCROLLBAR_AUTO, "htmlWindow");
    right->Add(FPreview, 1, wxEXPAND | wxALL, border);
    auto* rightButtons = new wxBoxSizer(wxHORIZONTAL);
    right->Add(rightButtons, 0, wxEXPAND | wxALL, border);
    rightButtons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, border);
    FGroups[3] = addButtonGroup(*rightButtons, SavePanelId, SaveButtonId, "LabelSave");
    FGroups[4] = addButtonGroup(*rightButtons, PrintPanelId, PrintButtonId, "LabelPrint");
    FGroups[5] = addButtonGroup(*rightButtons, ClosePanelId, CloseButtonId, "LabelClose");

    FGrid->Connect(GridId, wxEVT_SIZE, wxSizeEventHandler(KIVReport::OnGridSize), nullptr, this);
    GridCellPainting::followCellWindowWidth(*FGrid);
    SetIcon(WXUtils::programIcon());
    // The dialog keeps the size its creator gives; the sizers only place.
    Layout();
}

void KIVReport::followRun()
{
    previewDirty = true;
    if (FGrid != nullptr)
        FGrid->Refresh(false);
}

bool KIVReport::onOperationFinished(Operations::Operation&)
{
    // A failure's reason may need more lines than the row had.
    if (FGrid != nullptr)
        GridCellPainting::fitRowHeights(*FGrid);
    followRun();
    return true;
}

bool KIVReport::onOperationStarted(Operations::Operation&)
{
    followRun();
    return true;
}

void KIVReport::OnButtoncloseClick(wxCommandEvent& event)
{
    event.StopPropagation();
    EndModal(wxOK);
}
