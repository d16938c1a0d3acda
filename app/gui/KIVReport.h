#pragma once

#include "app/Operation/OperationManager.h"
#include "app/Operation/OperationSubscription.h"
#include "framework/WXPushButtonController.h"

#include <wx/dialog.h>
#include <wx/grid.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ReportHTMLWindow;
class ReportPrintTarget;
class wxBitmapButton;
class wxPanel;
class wxStaticText;

namespace Operations
{
class Operation;
}

namespace Translation
{
class VariableSet;
}

// The report dialog: the operations of the operation manager as a selection
// grid, a live preview of the report of the selected ones, and Save and
// Print. The report is one HTML document made of the language file's
// templates, with the OEM pictures it refers to written beside it under the
// MD5 of their bytes.
class KIVReport : public wxDialog, public Operations::OperationManagerEventHandler
{
    wxDECLARE_DYNAMIC_CLASS(KIVReport);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID dialogWindowId = 11000;
    static constexpr wxWindowID mainPanelId = 11001;
    static constexpr wxWindowID selectAllPanelId = 11002;
    static constexpr wxWindowID selectAllButtonId = 11003;
    static constexpr wxWindowID selectNoneButtonId = 11004;
    static constexpr wxWindowID toggleButtonId = 11005;
    static constexpr wxWindowID previewId = 11006;
    static constexpr wxWindowID gridId = 11007;
    static constexpr wxWindowID closeButtonId = 11008;
    static constexpr wxWindowID saveButtonId = 11009;
    static constexpr wxWindowID printButtonId = 11010;
    static constexpr wxWindowID selectNonePanelId = 11012;
    static constexpr wxWindowID togglePanelId = 11013;
    static constexpr wxWindowID savePanelId = 11014;
    static constexpr wxWindowID printPanelId = 11015;
    static constexpr wxWindowID closePanelId = 11016;

    // The cell text of a row of the selection grid; nothing for a row the
    // grid does not have.
    using SelectionReader = std::function<std::optional<std::string>(int32_t row)>;

    KIVReport();
    KIVReport(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
              long style);
    ~KIVReport() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
                long style);

    // The translated skeleton with one entry per selected operation, in the
    // operation manager's order, where its first "%REPORT%" marker was; the
    // entries' pictures are exported into `imageFolder`. The first reads the
    // dialog's grid.
    std::wstring buildReportHTML(const std::wstring& imageFolder);
    std::wstring buildReportHTML(const std::wstring& imageFolder, const SelectionReader& selection);
    // The pictures of a report saved at `path` lie in a folder named after
    // it ("report.html": "report_files"), so that reports saved side by side
    // keep theirs apart: that folder, and how the report refers to it.
    static std::string imageFolderOf(const std::string& path);
    static std::string imageLinkOf(const std::string& path);

    // The name under which the OEM value at `oemPath` lies in `folder`
    // (written there when no file of that name is), or "" for a path without
    // value or whose value holds no bytes (nothing is written for it). The
    // name is fixed at the first request for the dialog's life.
    std::string exportImage(const std::string& oemPath, const std::wstring& folder);

    // The selection cell: "%i" as filled, "%i:on" / "%i:off" once switched;
    // selected unless it ends with ":off".
    static bool isRowSelected(const std::string& cellText);
    static std::string setRowSelected(const std::string& cellText, bool selected);

    void refreshPreview();

    // Where printing goes; the print dialog's choice unless set. The target
    // outlives the dialog's use of it.
    void setPrintTarget(const ReportPrintTarget* target) { FPrintTarget = target; }

    wxGrid* selectionGrid() const { return FGrid; }
    ReportHTMLWindow* preview() const { return FPreview; }
    bool isPreviewDirty() const { return previewDirty; }

    // The operation listener: a change repaints the selection rows, which
    // show each operation's status, and marks the preview for the next
    // rebuild.
    void onOperationAdded(Operations::Operation&) override {}
    void onOperationRemoved(Operations::Operation&) override {}
    void onOperationProgress(Operations::Operation&) override { followRun(); }
    bool onOperationFinished(Operations::Operation&) override;
    bool onOperationStarted(Operations::Operation&) override;
    void onAllOperationsFinished() override { followRun(); }

    void OnIdle(wxIdleEvent& event);
    void OnGridCellLeftClick(wxGridEvent& event);
    void OnGridSize(wxSizeEvent& event);
    void OnButtonselectallClick(wxCommandEvent& event);
    void OnButtonselectnoneClick(wxCommandEvent& event);
    void OnButtontoggleClick(wxCommandEvent& event);
    void OnButtonsaveClick(wxCommandEvent& event);
    void OnButtonprintClick(wxCommandEvent& event);
    void OnButtoncloseClick(wxCommandEvent& event);

private:
    struct ButtonGroup
    {
        wxPanel* panel = nullptr;
        wxBitmapButton* button = nullptr;
        wxStaticText* caption = nullptr;
    };

    // An Int32 value's number; -1 for any other type and for a missing
    // value, which is logged: the dialog opens and works all the same.
    static int32_t readOEMInt(const std::string& path);

    void followRun();
    void Init();
    void CreateControls();
    void applyOEMAndTexts();
    void dressButtons();
    void dressGrid();
    ButtonGroup addButtonGroup(wxSizer& row, wxWindowID panelId, wxWindowID buttonId, const char* placeholder);

    // Rewrites every row: to `selected`, or flipped when not given.
    void setAllRows(std::optional<bool> selected);
    void flipRow(int row);

    bool saveReport(const std::string& path);

    // What the preview shows: each shown operation's variables, in order, and
    // the language they are translated in.
    struct PreviewSource
    {
        std::vector<std::pair<std::string, std::map<std::string, std::string>>> entries;
        uint64_t translations = 0;
        bool operator==(const PreviewSource&) const = default;
    };
    // An entry's text with what it was made from.
    struct KeptEntry
    {
        std::map<std::string, std::string> variables;
        uint64_t translations = 0;
        std::wstring text;
    };

    SelectionReader gridSelection() const;
    std::vector<const Operations::Operation*> selectedOperations(const SelectionReader& selection) const;
    PreviewSource previewSource() const;
    // The operation's, its device's (when listed) and its snapshot's variables.
    static void exportEntryVariables(const Operations::Operation& operation, Translation::VariableSet& variables);

    std::wstring buildEntry(const Operations::Operation& operation, const std::wstring& imageFolder);
    std::string operationImage(const Operations::Operation& operation, const std::wstring& imageFolder);
    std::wstring translateEscaped(const std::string& id, const Translation::VariableSet& variables);
    void writeImage(const std::string& oemPath, const std::string& path);

    wxPanel* FMainPanel = nullptr;
    wxStaticText* FSelectionHeader = nullptr;
    wxGrid* FGrid = nullptr;
    wxStaticText* FPreviewHeader = nullptr;
    ReportHTMLWindow* FPreview = nullptr;
    ButtonGroup FGroups[6];
    const ReportPrintTarget* FPrintTarget = nullptr;

    // Select all, Select none, Toggle, Save, Print, Close; destroyed last
    // made first.
    WXUtils::WXPushButtonController FButtonControllers[6];

    bool previewDirty = false;
    // Microseconds since 1970 (UTC) of the last rebuild.
    uint64_t lastPreviewRefresh = 0;
    // OEM value path to image file name ("" for a path without bytes).
    std::map<std::string, std::string> imageCache;
    // What the entries put before a picture's name: the folder of a saved
    // report's pictures, relative to the report and URL-encoded ("index_files/"),
    // or nothing where the document lies with its pictures.
    std::string FImageLinkPrefix;
    // The entries made so far, by operation id.
    std::map<std::string, KeptEntry> FEntries;
    // What the preview's page was made from; none before the first.
    std::optional<PreviewSource> FShownPreview;
    // Ends the listening before the windows the notifications touch go.
    Operations::OperationSubscription FOperationSubscription;
};
