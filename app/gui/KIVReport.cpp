/*
 * Builds the report dialog's window and keeps it in step with the operations while they run.
 * Init() starts listening to the operation manager before any window exists; Create() then makes
 * the controls, the selection grid on the left and the preview on the right, and applies styles
 * and texts. Notifications build no report themselves: they end in followRun(), which repaints the
 * grid and sets previewDirty. Since they can arrive before the grid is made, the code they run
 * tests FGrid first.
 */
#include "app/gui/KIVReport.h"

#include "app/KIVController.h"
#include "app/gui/GridCellPainting.h"
#include "app/gui/ReportHTMLWindow.h"
#include "framework/CaptionedButton.h"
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
    EVT_BUTTON(KIVReport::selectAllButtonId, KIVReport::OnButtonselectallClick)
    EVT_BUTTON(KIVReport::selectNoneButtonId, KIVReport::OnButtonselectnoneClick)
    EVT_BUTTON(KIVReport::toggleButtonId, KIVReport::OnButtontoggleClick)
    EVT_BUTTON(KIVReport::saveButtonId, KIVReport::OnButtonsaveClick)
    EVT_BUTTON(KIVReport::printButtonId, KIVReport::OnButtonprintClick)
    EVT_BUTTON(KIVReport::closeButtonId, KIVReport::OnButtoncloseClick)
wxEND_EVENT_TABLE()

namespace
{
constexpr int reportBorder = 5;
constexpr long panelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;
// Without automatic resizing a header keeps the width its sizer gives it when its text changes, so
// the text stays centred over the column.
constexpr long labelStyle = wxALIGN_CENTRE | wxST_NO_AUTORESIZE;
} // namespace

KIVReport::KIVReport()
{
    // Leaves a dialog without windows that already listens to the operations; Create() has to
    // follow.
    Init();
}

KIVReport::KIVReport(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style)
{
    Init();
    Create(parent, id, title, position, size, style);
}

KIVReport::~KIVReport() = default;

void KIVReport::Init()
{
    FMainPanel = nullptr;
    FSelectionHeader = nullptr;
    FGrid = nullptr;
    FPreviewHeader = nullptr;
    FPreview = nullptr;
    for (ButtonGroup& group : FGroups)
        group = ButtonGroup();
    // Comes after the pointers are cleared, so a notification finds a null FGrid and not an
    // undefined one.
    FOperationSubscription.subscribe(app().getOperationManager(), *this);
    previewDirty = true;
}

bool KIVReport::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
{
    wxDialog::Create(parent, id, title, position, size, style, "dialog");
    CreateControls();
    Centre(wxBOTH);
    applyOEMAndTexts();
    // Whatever the preview holds at this point counts as outdated.
    previewDirty = true;
    return true;
}

// The new panel is a child of FMainPanel, and the row only places it, so the order of the calls is
// the order of the buttons from left to right.
KIVReport::ButtonGroup KIVReport::addButtonGroup(wxSizer& row, wxWindowID panelId, wxWindowID buttonId,
                                                 const char* placeholder)
{
    const WXUtils::CaptionedButton made = WXUtils::makeCaptionedButton(
        FMainPanel, panelId, buttonId, wxGetTranslation(placeholder), WXUtils::cfPanelWidth, panelStyle);
    row.Add(made.panel, 0, wxALIGN_CENTER_VERTICAL);
    ButtonGroup group;
    group.panel = made.panel;
    group.button = made.button;
    group.caption = made.caption;
    return group;
}

void KIVReport::CreateControls()
{
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(dialogSizer);
    FMainPanel = new wxPanel(this, mainPanelId, wxDefaultPosition, wxDefaultSize, panelStyle, "panel");
    dialogSizer->Add(FMainPanel, 1, wxEXPAND);
    auto* mainSizer = new wxBoxSizer(wxHORIZONTAL);
    FMainPanel->SetSizer(mainSizer);

    auto* left = new wxBoxSizer(wxVERTICAL);
    // Proportion 0 here and 1 for the right column: extra width goes to the preview, while the
    // grid's column keeps the width it needs.
    mainSizer->Add(left, 0, wxEXPAND | wxALL, reportBorder);
    FSelectionHeader = new wxStaticText(FMainPanel, wxID_STATIC, wxGetTranslation("LabelSelectReports"),
                                        wxDefaultPosition, wxDefaultSize, labelStyle, "staticText");
    left->Add(FSelectionHeader, 0, wxEXPAND | wxALL, reportBorder);
    FGrid = new wxGrid(FMainPanel, gridId, wxDefaultPosition, wxSize(200, 150),
                       wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL, "grid");
    FGrid->SetDefaultColSize(50);
    FGrid->SetDefaultRowSize(25);
    FGrid->SetColLabelSize(25);
    FGrid->SetRowLabelSize(50);
    // One cell, just to give the grid its table. wxGrid allows CreateGrid() once, so later changes
    // of size must add or delete rows and columns.
    FGrid->CreateGrid(1, 1, wxGrid::wxGridSelectRows);
    left->Add(FGrid, 1, wxEXPAND | wxALL, reportBorder);
    auto* leftButtons = new wxBoxSizer(wxHORIZONTAL);
    left->Add(leftButtons, 0, wxEXPAND | wxALL, reportBorder);
    // Stretches to push the buttons to the right, as its twin does below the preview.
    leftButtons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, reportBorder);
    // The index matters: the groups follow the same order as FButtonControllers, from Select all
    // at 0 to Close at 5.
    FGroups[0] = addButtonGroup(*leftButtons, selectAllPanelId, selectAllButtonId, "LabelSelectAll");
    FGroups[1] = addButtonGroup(*leftButtons, selectNonePanelId, selectNoneButtonId, "LabelSelectNone");
    FGroups[2] = addButtonGroup(*leftButtons, togglePanelId, toggleButtonId, "LabelToggle");

    auto* right = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(right, 1, wxEXPAND | wxALL, reportBorder);
    FPreviewHeader = new wxStaticText(FMainPanel, wxID_STATIC, wxGetTranslation("LabelReport"), wxDefaultPosition,
                                      wxDefaultSize, labelStyle, "staticText");
    right->Add(FPreviewHeader, 0, wxEXPAND | wxALL, reportBorder);
    FPreview = new ReportHTMLWindow(FMainPanel, previewId, wxDefaultPosition, wxSize(200, 150),
                                    wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL | wxHW_SCROLLBAR_AUTO, "htmlWindow");
    right->Add(FPreview, 1, wxEXPAND | wxALL, reportBorder);
    auto* rightButtons = new wxBoxSizer(wxHORIZONTAL);
    right->Add(rightButtons, 0, wxEXPAND | wxALL, reportBorder);
    rightButtons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, reportBorder);
    FGroups[3] = addButtonGroup(*rightButtons, savePanelId, saveButtonId, "LabelSave");
    FGroups[4] = addButtonGroup(*rightButtons, printPanelId, printButtonId, "LabelPrint");
    FGroups[5] = addButtonGroup(*rightButtons, closePanelId, closeButtonId, "LabelClose");

    // A size event does not climb from the grid to the dialog, so an entry in the event table
    // would miss it. It is connected on the grid itself, with the dialog as the object whose
    // handler runs.
    FGrid->Connect(gridId, wxEVT_SIZE, wxSizeEventHandler(KIVReport::OnGridSize), nullptr, this);
    GridCellPainting::followCellWindowWidth(*FGrid);
    SetIcon(WXUtils::programIcon());
    // The dialog keeps the size its creator gives; the sizers only place.
    Layout();
}

// Cheap enough for each progress step: ten calls in a row set the same flag, and Refresh() only
// asks for a later repaint. Passing false leaves the background unerased, which avoids flicker.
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
    // Ends only the modal loop. The subscription is a member, so notifications keep arriving until
    // the dialog is destroyed.
    EndModal(wxOK);
}
