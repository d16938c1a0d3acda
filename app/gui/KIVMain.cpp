/*
 * Builds the main window and keeps its look in step with the OEM data and the language. A button
 * bar lies above a splitter, with the device grid and its info lines on the left and the operation
 * grid with its run bar on the right. Create makes the controls, subscribes to the operation
 * manager, restores the saved placement and then runs initControls. That goes through onOEMLoaded,
 * for sizes, pictures and renderers, and onTranslationChanged, for captions and row heights.
 * Button groups, buttons, captions and controllers are parallel arrays indexed by EMainButton.
 */
#include "app/gui/KIVMain.h"

#include "app/KIVController.h"
#include "app/gui/GridCellRendererDevice.h"
#include "app/gui/GridCellRendererOperation.h"
#include "app/gui/MainButtons.h"
#include "core/Log.h"
#include "framework/CaptionedButton.h"
#include "framework/OEMLookup.h"
#include "framework/ProgramIcon.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <algorithm>

wxIMPLEMENT_CLASS(KIVMain, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(KIVMain, wxFrame)
    EVT_CLOSE(KIVMain::OnCloseWindow)
    EVT_SIZE(KIVMain::OnSize)
    EVT_IDLE(KIVMain::OnIdle)
    EVT_BUTTON(KIVMain::optionsButtonId, KIVMain::OnButtonoptionsClick)
    EVT_BUTTON(KIVMain::diagnosticsButtonId, KIVMain::OnButtondiagnosticsClick)
    EVT_BUTTON(KIVMain::benchmarkButtonId, KIVMain::OnButtonbenchmarkClick)
    EVT_BUTTON(KIVMain::repairButtonId, KIVMain::OnButtonrepairClick)
    EVT_BUTTON(KIVMain::reportButtonId, KIVMain::OnButtonreportClick)
    EVT_BUTTON(KIVMain::rescanButtonId, KIVMain::OnButtonrescanClick)
    EVT_BUTTON(KIVMain::helpButtonId, KIVMain::OnButtonhelpClick)
    EVT_BUTTON(KIVMain::aboutButtonId, KIVMain::OnButtonaboutClick)
    EVT_BUTTON(KIVMain::exitButtonId, KIVMain::OnButtonexitClick)
    EVT_GRID_SELECT_CELL(KIVMain::OnGridSelectCell)
    EVT_BUTTON(KIVMain::startButtonId, KIVMain::OnButtonstartClick)
    EVT_BUTTON(KIVMain::cancelButtonId, KIVMain::OnButtoncancelClick)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{

constexpr int border = 5;
// This position and the pane size below hold until applyWindowSizes replaces them; without OEM
// data they stay.
constexpr int initialSashPosition = 430;
constexpr int initialMinimumPaneSize = 160;
constexpr const char* textPrefix = "WindowMain.";

// Left to right. Start and Cancel are missing because they stand in the run bar; applyStyles
// relies on that to give them another style.
constexpr EMainButton topBarOrder[] = {mbOptions, mbDiagnostics, mbBenchmark, mbRepair, mbReport,
                                       mbRescan,  mbHelp,        mbAbout,     mbExit};

} // namespace

// Gives -1 for a missing value or one that is not an Int32. In a wxSize that is wxDefaultCoord, so
// a missing window width leaves the current width alone.
int32_t mainWindowOEMInt(const OEM::Group& root, const std::string& path)
{
    const OEMValue* value = WXUtils::findOEMValue(root, path, "KIVMain::mainWindowOEMInt");
    return value != nullptr && value->valueType() == OEMValueType::Int32 ? value->getInt32() : -1;
}

// First half of the two-step creation: the members are null until Create is called.
KIVMain::KIVMain()
{
    Init();
}

KIVMain::KIVMain(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                 long style)
{
    Init();
    Create(parent, id, caption, pos, size, style);
}

KIVMain::~KIVMain() = default;

void KIVMain::Init()
{
    FButtonBar = nullptr;
    for (int button = 0; button < mbCount; ++button)
    {
        FGroups[button] = nullptr;
        FButtons[button] = nullptr;
        FCaptions[button] = nullptr;
    }
    FSplitter = nullptr;
    FDevicePane = nullptr;
    FDeviceGrid = nullptr;
    FInfoPanel = nullptr;
    for (wxStaticText*& line : FInfoLines)
        line = nullptr;
    FOperationPane = nullptr;
    FOperationGrid = nullptr;
    FRunBar = nullptr;
    // Starts true, so the device list counts as changed from the beginning.
    FDeviceListChanged = true;
}

// The order matters. CreateControls applies the default sizes, so the saved placement and sash
// position have to be restored after it to win. Subscribing needs no controls, but initControls
// comes last because it works on the buttons, grids and captions made before.
bool KIVMain::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                     long style)
{
    wxFrame::Create(parent, id, caption, pos, size, style, "frame");
    CreateControls();
    Centre(wxBOTH);
    FOperationSubscription.subscribe(app().getOperationManager(), *this);
    app().restoreWindowPlacement(this, windowName);
    app().restoreSashPosition(FSplitter, windowName);
    initControls();
    return true;
}

// Makes a button with its caption in a panel of its own and files the three under the button's
// index. The windows belong to `parent`, so the arrays hold plain pointers that nothing here
// deletes.
wxPanel* KIVMain::createGroup(wxWindow* parent, EMainButton button, bool topBar)
{
    const MainButtonLayout& layout = mainButtonLayouts[button];
    // The top bar's captions share one row height, however many lines each
    // translation takes.
    const WXUtils::CaptionedButton made = WXUtils::makeCaptionedButton(
        parent, layout.groupId, layout.buttonId, wxGetTranslation(layout.placeholder),
        topBar ? WXUtils::cfPanelRest : WXUtils::cfOwnWidth, wxTAB_TRAVERSAL | wxNO_BORDER | wxFULL_REPAINT_ON_RESIZE);
    FButtons[button] = made.button;
    FCaptions[button] = made.caption;
    FGroups[button] = made.panel;
    return made.panel;
}

// Parents own their child windows and windows own their sizers, so nothing made here is deleted by
// hand. The names given to captions and info lines are placeholders; onTranslationChanged sets the
// real texts.
void KIVMain::CreateControls()
{
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(frameSizer);

    FButtonBar = new wxPanel(this, buttonBarId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    frameSizer->Add(FButtonBar, 0, wxEXPAND, border);
    auto* barSizer = new wxBoxSizer(wxHORIZONTAL);
    FButtonBar->SetSizer(barSizer);
    for (const EMainButton button : topBarOrder)
    {
        // The spacer is the one item in the bar with a proportion of 1. It takes the free width
        // and so pushes Exit to the right edge.
        if (button == mbExit)
            barSizer->Add(border, border, 1, wxALIGN_CENTER_VERTICAL | wxALL, border);
        // The casts give both branches one type, since the two flags come from different wxWidgets
        // enums.
        const bool expands = button == mbOptions || button == mbDiagnostics;
        barSizer->Add(createGroup(FButtonBar, button, true), 0, expands ? int(wxEXPAND) : int(wxALIGN_CENTER_VERTICAL), border);
    }

    FSplitter = new wxSplitterWindow(this, splitterId, wxDefaultPosition, wxSize(100, 100),
                                     wxSP_3DSASH | wxNO_BORDER, "splitter");
    FSplitter->SetMinimumPaneSize(initialMinimumPaneSize);

    FDevicePane = new wxPanel(FSplitter, devicePaneId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* deviceSizer = new wxBoxSizer(wxVERTICAL);
    FDevicePane->SetSizer(deviceSizer);
    FDeviceGrid = new wxGrid(FDevicePane, deviceGridId, wxDefaultPosition, wxSize(200, 150),
                             wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN);
    // One column that OnDeviceGridSize keeps as wide as the grid, so the grid works as a list.
    FDeviceGrid->CreateGrid(1, 1);
    deviceSizer->Add(FDeviceGrid, 1, wxEXPAND | wxALL, border);
    FInfoPanel = new wxPanel(FDevicePane, deviceInfoPanelId, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxNO_BORDER | wxFULL_REPAINT_ON_RESIZE);
    deviceSizer->Add(FInfoPanel, 0, wxEXPAND | wxALL, border);
    auto* infoSizer = new wxBoxSizer(wxVERTICAL);
    FInfoPanel->SetSizer(infoSizer);
    for (int line = 0; line < infoLineCount; ++line)
    {
        // With wxST_NO_AUTORESIZE a new label does not resize the control; wrapDeviceInfoLines
        // sets the height instead.
        FInfoLines[line] = new wxStaticText(FInfoPanel, wxID_STATIC,
                                            wxGetTranslation(wxString::Format("LabelDeviceInfo%d", line + 1)),
                                            wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        infoSizer->Add(FInfoLines[line], 0, wxEXPAND | wxFIXED_MINSIZE | wxLEFT | wxRIGHT | wxBOTTOM, border);
    }

    FOperationPane =
        new wxPanel(FSplitter, operationPaneId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* operationSizer = new wxBoxSizer(wxVERTICAL);
    FOperationPane->SetSizer(operationSizer);
    FOperationGrid = new wxGrid(FOperationPane, operationGridId, wxDefaultPosition, wxSize(200, 150),
                                wxVSCROLL | wxHSCROLL | wxBORDER_NONE);
    // The row made here is a stopgap: rebuildOperationRows deletes it before it adds the manager's
    // operations.
    FOperationGrid->CreateGrid(1, 1);
    operationSizer->Add(FOperationGrid, 1, wxEXPAND | wxALL, border);
    FRunBar = new wxPanel(FOperationPane, runBarId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    operationSizer->Add(FRunBar, 0, wxEXPAND | wxALL, border);
    auto* runSizer = new wxBoxSizer(wxHORIZONTAL);
    FRunBar->SetSizer(runSizer);
    // Takes the free width, so Start and Cancel stand at the right.
    runSizer->Add(border, border, 1, wxALIGN_CENTER_VERTICAL | wxALL, border);
    runSizer->Add(createGroup(FRunBar, mbStart, false), 0, wxALIGN_CENTER_VERTICAL | wxALL, border);
    runSizer->Add(createGroup(FRunBar, mbCancel, false), 0, wxALIGN_CENTER_VERTICAL | wxALL, border);

    FSplitter->SplitVertically(FDevicePane, FOperationPane, initialSashPosition);
    frameSizer->Add(FSplitter, 1, wxEXPAND, border);

    // Bound on the grid itself because size events do not travel up to the parent; the frame's
    // event table would not see them.
    FDeviceGrid->Bind(wxEVT_SIZE, &KIVMain::OnDeviceGridSize, this);
    // The splitter sets the pane's width, at which the lines about the device wrap.
    FDevicePane->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Lets the pane's own size handling run as well, which lays out its children.
        event.Skip();
        updateDeviceInfo();
    });
    FOperationGrid->Bind(wxEVT_SIZE, &KIVMain::OnOperationGridSize, this);
    GridCellPainting::followCellWindowWidth(*FDeviceGrid);
    GridCellPainting::followCellWindowWidth(*FOperationGrid);

    // Comes after the split because it also moves the sash.
    applyWindowSizes();
    const wxIcon& icon = WXUtils::programIcon();
    if (icon.IsOk())
        SetIcon(icon);
}

// Called while the controls are made and not again from onOEMLoaded, where it would overwrite the
// size and sash position the user had saved.
void KIVMain::applyWindowSizes()
{
    if (app().oem() == nullptr)
        return;
    const OEM::Group& root = *app().oem()->root();
    const wxSize size(mainWindowOEMInt(root, "UI/Config/MainWindow/MinWindowWidth"),
                      mainWindowOEMInt(root, "UI/Config/MainWindow/MinWindowHeight"));
    // The minimum size is also the starting size, until a saved placement replaces it.
    SetMinSize(size);
    SetSize(size);
    FSplitter->SetMinimumPaneSize(mainWindowOEMInt(root, "UI/Config/MainWindow/MinSplitterPaneSize"));
    FSplitter->SetSashPosition(mainWindowOEMInt(root, "UI/Config/MainWindow/DefaultSplitterPosition"), true);
}

// Controllers are attached first, because onOEMLoaded loads pictures into them. Button states come
// last, when pictures and captions are in place.
void KIVMain::initControls()
{
    for (int button = 0; button < mbCount; ++button)
        FButtonControllers[button].attach(FButtons[button]);
    onOEMLoaded();
    onTranslationChanged();
    updateButtonStates();
}

// May run again with other OEM data. Renderers must be installed before row heights are fitted,
// since the heights come from the texts they lay out. The operation rows are simply made anew,
// which replaces their heights too.
void KIVMain::onOEMLoaded()
{
    if (app().oem() == nullptr)
        return;
    const OEM::Group& root = *app().oem()->root();
    loadButtonStyles(root);
    applyButtonCellSizes(root);
    applyStyles();
    applyGridSettings(root);
    GridCellPainting::fitRowHeights(*FDeviceGrid);
    rebuildOperationRows();
}

void KIVMain::loadButtonStyles(const OEM::Group& root)
{
    for (int button = 0; button < mbCount; ++button)
    {
        const std::string path = std::string("UI/Graphics/WindowMain/") + mainButtonLayouts[button].oemGroup;
        // Without its pictures the button stays plain; its caption still names it.
        // Not one conditional expression: with the empty group beside it,
        // `*group` would be copied, pictures and all, at every load.
        const OEM::Group* group = WXUtils::findOEMGroup(root, path, "KIVMain::onOEMLoaded");
        if (group != nullptr)
            FButtonControllers[button].loadStyle(*group);
        else
            FButtonControllers[button].loadStyle(OEM::Group());
    }
}

// Gives the groups of the top bar one common size. The minimum size is for the sizer, the direct
// size takes effect at once.
void KIVMain::applyButtonCellSizes(const OEM::Group& root)
{
    const wxSize cell(mainWindowOEMInt(root, "UI/Config/ButtonBar/ButtonLabelWidth"),
                      mainWindowOEMInt(root, "UI/Config/ButtonBar/ButtonAreaHeight"));
    for (int button = 0; button < mbCount; ++button)
    {
        // These two were made with cfOwnWidth and keep the width of their own contents.
        if (button == mbStart || button == mbCancel)
            continue;
        FGroups[button]->SetMinSize(cell);
        FGroups[button]->SetSize(cell);
    }
}

// The renderers are filled in completely before a grid gets them, because from then on the grid
// may paint or measure with them. New ones are made at each call, so no setting of the previous
// OEM data survives.
void KIVMain::applyGridSettings(const OEM::Group& root)
{
    auto* devices = new GridCellRendererDevice;
    devices->itemHeight = mainWindowOEMInt(root, "UI/Config/DeviceList/ItemHeight");
    devices->iconWidth = mainWindowOEMInt(root, "UI/Config/DeviceList/IconWidth");
    devices->lineCount = mainWindowOEMInt(root, "UI/Config/DeviceList/LineCount");
    devices->verticalTextBorder = mainWindowOEMInt(root, "UI/Config/DeviceList/VerticalTextBorder");
    devices->horizontalTextBorder = mainWindowOEMInt(root, "UI/Config/DeviceList/HorizontalTextBorder");
    devices->textPrefix = textPrefix;
    applyGridSettings(*FDeviceGrid, devices, devices->itemHeight);

    auto* operations = new GridCellRendererOperation;
    operations->itemHeight = mainWindowOEMInt(root, "UI/Config/OperationList/ItemHeight");
    operations->iconWidth = mainWindowOEMInt(root, "UI/Config/OperationList/IconWidth");
    operations->verticalSpace = mainWindowOEMInt(root, "UI/Config/OperationList/VerticalSpace");
    operations->horizontalSpace = mainWindowOEMInt(root, "UI/Config/OperationList/HorizontalSpace");
    operations->textPrefix = textPrefix;
    applyGridSettings(*FOperationGrid, operations, operations->itemHeight);
}

// Turns a grid into a plain list: no labels, lines, editing or cell cursor, and whole rows
// selected.
void KIVMain::applyGridSettings(wxGrid& grid, wxGridCellRenderer* renderer, int32_t itemHeight)
{
    grid.SetColLabelSize(0);
    grid.SetRowLabelSize(0);
    grid.EnableEditing(false);
    // The `true` also resets existing rows to this height, undoing earlier fitting. That is why
    // onOEMLoaded fits the device rows and rebuilds the operation rows afterwards.
    grid.SetDefaultRowSize(itemHeight, true);
    grid.EnableGridLines(false);
    grid.SetSelectionMode(wxGrid::wxGridSelectRows);
    // Read-only cells have a highlight pen of their own, so both widths must be 0 to hide the
    // frame around the current cell.
    grid.SetCellHighlightROPenWidth(0);
    grid.SetCellHighlightPenWidth(0);
    // The grid takes the renderer over and releases the one it had.
    grid.SetDefaultRenderer(renderer);
}

// Deleting first keeps operations already listed from appearing twice. The rows then follow the
// manager's order.
void KIVMain::rebuildOperationRows()
{
    if (FOperationGrid->GetNumberRows() > 0)
        FOperationGrid->DeleteRows(0, FOperationGrid->GetNumberRows());
    Operations::OperationManager& manager = app().getOperationManager();
    for (int32_t index = 0; index < manager.getOperationCount(); ++index)
        if (Operations::Operation* operation = manager.getOperationAt(index))
            onOperationAdded(*operation);
}

void KIVMain::updateTitle()
{
    SetTitle(wxString(app().translate("WindowMain.Title", nullptr)));
}

// Styles go first, since their fonts decide how much room the new captions take. Row heights are
// fitted after the layout, because translated lines may wrap into another number of lines.
void KIVMain::onTranslationChanged()
{
    if (app().translationManager() == nullptr)
        return;
    updateTitle();
    applyStyles();
    // SetLabelText shows an "&" in a translation as a character; SetLabel would take it for a
    // mnemonic mark.
    for (int button = 0; button < mbCount; ++button)
        FCaptions[button]->SetLabelText(
            wxString(app().translate(mainButtonLayouts[button].textId, nullptr)));
    // The frame lays the bar out again at the width it gives it. Fitting the
    // bar to its own contents instead would shrink it to the sum of its
    // buttons, so Exit would leave the right edge until the frame is resized
    // (any open dialog that re-translates, Options above all, did this).
    FButtonBar->Layout();
    Layout();
    GridCellPainting::fitRowHeights(*FDeviceGrid);
    GridCellPainting::fitRowHeights(*FOperationGrid);
    FDeviceGrid->Refresh(true);
    FOperationGrid->Refresh(true);
    updateDeviceInfo();
}

// Called after both an OEM and a language change. The casts give the lists one element type,
// without which the loops over different window classes would not compile.
void KIVMain::applyStyles()
{
    Application::GUIController& styles = app();
    for (wxWindow* window : {static_cast<wxWindow*>(FRunBar), static_cast<wxWindow*>(FDevicePane),
                             static_cast<wxWindow*>(FOperationPane)})
        styles.applyStyle(window, "Main");
    styles.applyStyle(FButtonBar, "TopButtons");
    for (const EMainButton button : topBarOrder)
        styles.applyStyle(FGroups[button], "TopButtons");
    // Start and Cancel take the style of the run bar around them, not that of the top buttons.
    for (wxWindow* window : {static_cast<wxWindow*>(FRunBar), static_cast<wxWindow*>(FGroups[mbStart]),
                             static_cast<wxWindow*>(FGroups[mbCancel])})
        styles.applyStyle(window, "Main");
    styles.applyStyle(FSplitter, "Splitter");
    styles.applyStyle(FInfoPanel, "Main");
    for (wxStaticText* caption : FCaptions)
        styles.applyStyle(caption, "ButtonLabel");
    for (wxStaticText* line : FInfoLines)
        styles.applyStyle(line, "DeviceInfoLabel");
}

// Breaks the info lines at the pane's width and gives the sizer their new heights.
void KIVMain::wrapDeviceInfoLines()
{
    // The panel and each line inside it keep a border on either side.
    const int width = FDevicePane->GetClientSize().GetWidth() - 4 * border;
    // A pane that has no usable width yet is skipped; wxStaticText takes a negative width as "do
    // not wrap".
    if (width <= 0)
        return;
    for (wxStaticText* line : FInfoLines)
    {
        // Must come before the height is measured below. The minimum width given there is 0, so a
        // long line cannot keep the pane from getting narrower.
        line->Wrap(width);
        // At least one line, so that the panel keeps its height without a device.
        FInfoPanel->GetSizer()->SetItemMinSize(line, 0,
                                               std::max(line->GetBestSize().GetHeight(), line->GetCharHeight()));
    }
}

// Skipping hands the event on to wxFrame, which lays out the sizer; without it the contents would
// keep their old size.
void KIVMain::OnSize(wxSizeEvent& event)
{
    event.Skip();
}

void KIVMain::OnDeviceGridSize(wxSizeEvent& event)
{
    event.Skip();
    // The client width leaves out border and scroll bar, so the single column fills the visible
    // part without needing a horizontal scroll bar.
    FDeviceGrid->SetColSize(0, FDeviceGrid->GetClientSize().GetWidth());
}

void KIVMain::OnOperationGridSize(wxSizeEvent& event)
{
    // Lets wxGrid handle the new size too, so that its scroll bars and cell window follow.
    event.Skip();
    FOperationGrid->SetColSize(0, FOperationGrid->GetClientSize().GetWidth());
}
