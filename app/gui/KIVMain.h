#pragma once

#include "app/KIVControllerEventHandler.h"
#include "app/Operation/OperationManager.h"
#include "app/Operation/OperationSubscription.h"
#include "framework/WXPushButtonController.h"

#include <wx/frame.h>

#include <memory>
#include <string>

class KIVDevice;
class ObjectDescriber;
class WizardController;
class wxBitmapButton;
class wxGrid;
class wxGridCellRenderer;
class wxGridEvent;
class wxPanel;
class wxSplitterWindow;
class wxStaticText;

namespace OEM
{
class Group;
}

// The picture buttons in the order of their controllers.
enum EMainButton
{
    mbOptions,
    mbDiagnostics,
    mbBenchmark,
    mbRepair,
    mbReport,
    mbHelp,
    mbAbout,
    mbRescan,
    mbExit,
    mbStart,
    mbCancel,
    mbCount
};

// The program's frame: the button bar, the device list with the selected
// device's information lines, and the operation queue with run control.
class KIVMain : public wxFrame, public KIVControllerEventHandler, public Operations::OperationManagerEventHandler
{
    wxDECLARE_CLASS(KIVMain);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID frameWindowId = 10000;
    static constexpr wxWindowID buttonBarId = 10001;
    static constexpr wxWindowID optionsPanelId = 10002;
    static constexpr wxWindowID optionsButtonId = 10003;
    static constexpr wxWindowID diagnosticsPanelId = 10004;
    static constexpr wxWindowID diagnosticsButtonId = 10005;
    static constexpr wxWindowID benchmarkPanelId = 10006;
    static constexpr wxWindowID benchmarkButtonId = 10007;
    static constexpr wxWindowID repairPanelId = 10008;
    static constexpr wxWindowID repairButtonId = 10009;
    static constexpr wxWindowID reportPanelId = 10010;
    static constexpr wxWindowID reportButtonId = 10011;
    static constexpr wxWindowID rescanPanelId = 10012;
    static constexpr wxWindowID rescanButtonId = 10013;
    static constexpr wxWindowID helpPanelId = 10014;
    static constexpr wxWindowID helpButtonId = 10015;
    static constexpr wxWindowID exitPanelId = 10018;
    static constexpr wxWindowID exitButtonId = 10019;
    static constexpr wxWindowID splitterId = 10020;
    static constexpr wxWindowID devicePaneId = 10021;
    static constexpr wxWindowID deviceGridId = 10022;
    static constexpr wxWindowID deviceInfoPanelId = 10023;
    static constexpr wxWindowID operationPaneId = 10024;
    static constexpr wxWindowID operationGridId = 10025;
    static constexpr wxWindowID runBarId = 10026;
    static constexpr wxWindowID startPanelId = 10027;
    static constexpr wxWindowID startButtonId = 10028;
    static constexpr wxWindowID cancelPanelId = 10029;
    static constexpr wxWindowID cancelButtonId = 10030;
    static constexpr wxWindowID aboutPanelId = 10031;
    static constexpr wxWindowID aboutButtonId = 10036;

    static constexpr int infoLineCount = 6;

    KIVMain();
    KIVMain(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
            long style);
    ~KIVMain() override;

    // Log lines about the frame name its class.
    void describe(ObjectDescriber&) const {}

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void Init();
    void CreateControls();
    void initControls();

    // Controller listener.
    void onOEMLoaded() override;
    void onTranslationChanged() override;
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onKeySequence(std::string) override {}
    void onTimer() override {}
    void onDeviceListChanged() override;

    // Operation listener.
    void onOperationAdded(Operations::Operation& operation) override;
    void onOperationRemoved(Operations::Operation& operation) override;
    void onOperationProgress(Operations::Operation& operation) override;
    bool onOperationFinished(Operations::Operation& operation) override;
    bool onOperationStarted(Operations::Operation& operation) override;
    void onAllOperationsFinished() override;

    void updateTitle();
    void applyStyles();

    // The device list.
    std::string getSelectedDeviceIdentifier();
    void refreshDeviceList();
    void selectDevice(const std::string& identifier);
    void selectDeviceRow(int row);
    void updateDeviceInfo();
    // The lines about the device wrapped at the pane's width, each as tall as
    // its lines (the size of a large disk in bytes and blocks is long).
    void wrapDeviceInfoLines();
    // A rebuild frees the device wrappers of vanished devices, which a run,
    // a wizard or a dialog of this frame may still hold.
    bool canRebuildDeviceList() const;
    bool isDeviceListChanged() const { return FDeviceListChanged; }

    void updateButtonStates();

    wxGrid* deviceGrid() const { return FDeviceGrid; }
    wxGrid* operationGrid() const { return FOperationGrid; }
    wxSplitterWindow* splitter() const { return FSplitter; }
    wxStaticText* infoLine(int index) const { return FInfoLines[index]; }
    wxStaticText* caption(EMainButton button) const { return FCaptions[button]; }
    wxBitmapButton* button(EMainButton button) const { return FButtons[button]; }
    wxPanel* buttonGroup(EMainButton button) const { return FGroups[button]; }
    const WXUtils::WXPushButtonController& buttonController(EMainButton button) const
    {
        return FButtonControllers[button];
    }

    void OnCloseWindow(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnButtonoptionsClick(wxCommandEvent& event);
    void OnButtondiagnosticsClick(wxCommandEvent& event);
    void OnButtonbenchmarkClick(wxCommandEvent& event);
    void OnButtonrepairClick(wxCommandEvent& event);
    void OnButtonreportClick(wxCommandEvent& event);
    void OnButtonrescanClick(wxCommandEvent& event);
    void OnButtonhelpClick(wxCommandEvent& event);
    void OnButtonaboutClick(wxCommandEvent& event);
    void OnButtonexitClick(wxCommandEvent& event);
    void OnGridSelectCell(wxGridEvent& event);
    void OnButtonstartClick(wxCommandEvent& event);
    void OnButtoncancelClick(wxCommandEvent& event);
    void OnDeviceGridSize(wxSizeEvent& event);
    void OnOperationGridSize(wxSizeEvent& event);

private:
    // The name the window's placement and sash are stored under, read at
    // start and written at close.
    static constexpr const char* windowName = "KIVMain";

    wxPanel* createGroup(wxWindow* parent, EMainButton button, bool topBar);
    void applyWindowSizes();
    void loadButtonStyles(const OEM::Group& root);
    void applyButtonCellSizes(const OEM::Group& root);
    void applyGridSettings(const OEM::Group& root);
    static void applyGridSettings(wxGrid& grid, wxGridCellRenderer* renderer, int32_t itemHeight);
    void rebuildOperationRows();
    void repaintOperations();
    // Scrolls the operation list to the first of the rows just queued, with
    // as many of the others below it as fit.
    void showQueuedRows();
    // The operation grid's row of that operation; -1 when it has none.
    int operationRow(const std::string& id) const;
    // -1 for the first selected row outside the device list.
    int selectedDeviceRow();
    enum EWizard
    {
        wzDiagnostics,
        wzBenchmark,
        wzRepair
    };
    static std::unique_ptr<WizardController> makeWizardController(EWizard kind, KIVDevice* device);
    void runWizard(EWizard kind);

    wxPanel* FButtonBar = nullptr;
    wxPanel* FGroups[mbCount] = {};
    wxBitmapButton* FButtons[mbCount] = {};
    wxStaticText* FCaptions[mbCount] = {};
    wxSplitterWindow* FSplitter = nullptr;
    wxPanel* FDevicePane = nullptr;
    wxGrid* FDeviceGrid = nullptr;
    wxPanel* FInfoPanel = nullptr;
    wxStaticText* FInfoLines[infoLineCount] = {};
    wxPanel* FOperationPane = nullptr;
    wxGrid* FOperationGrid = nullptr;
    wxPanel* FRunBar = nullptr;
    // Destroyed in reverse order, after the destructor's body and before the
    // buttons they are attached to.
    WXUtils::WXPushButtonController FButtonControllers[mbCount];
    bool FDeviceListChanged = true;
    bool FRebuilding = false;
    // The first row of those the open wizard queued; -1 for none.
    int FFirstQueuedRow = -1;
    // Ends the listening before the windows the notifications touch go.
    Operations::OperationSubscription FOperationSubscription;
};

// An OEM Int32 under the root, -1 for another type; a missing value is logged
// with its path and also gives -1.
int32_t mainWindowOEMInt(const OEM::Group& root, const std::string& path);
