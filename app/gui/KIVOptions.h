#pragma once

#include "app/KIVControllerEventHandler.h"
#include "framework/WXPushButtonController.h"

#include <wx/dialog.h>
#include <wx/intl.h>

#include <string>
#include <vector>

class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxInitDialogEvent;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace Translation
{
struct TranslationInfo;
}

// The options dialog: interface language, which device classes are listed
// and the debug log. Language and listing act at once and Cancel puts them
// back; the debug log changes only on OK. It re-translates itself like every
// window while it is open.
class KIVOptions : public wxDialog, public KIVControllerEventHandler
{
    wxDECLARE_DYNAMIC_CLASS(KIVOptions);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr wxWindowID dialogId = 10300;
    static constexpr wxWindowID languageChoiceId = 10301;
    static constexpr wxWindowID showPhysicalBoxId = 10302;
    static constexpr wxWindowID showLogicalBoxId = 10303;
    static constexpr wxWindowID buttonBarId = 10304;
    static constexpr wxWindowID okPanelId = 10305;
    static constexpr wxWindowID okButtonId = 10306;
    static constexpr wxWindowID cancelPanelId = 10307;
    static constexpr wxWindowID cancelButtonId = 10308;
    static constexpr wxWindowID mainPanelId = 10309;
    static constexpr wxWindowID debugLogBoxId = 10310;
    static constexpr wxWindowID logFileFieldId = 10311;
    static constexpr wxWindowID logFileButtonId = 10312;

    KIVOptions();
    KIVOptions(wxWindow* parent, wxWindowID id = dialogId, const wxString& caption = wxGetTranslation("KIVOptions"),
               const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
               long style = wxCAPTION | wxTAB_TRAVERSAL);
    ~KIVOptions() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void Init();
    void CreateControls();

    // "[id] English language (country) / local language (country)", each
    // country only when it is known.
    static wxString languageLabel(const Translation::TranslationInfo& info);

    void onOEMLoaded() override;
    void onTranslationChanged() override;
    void onConfigurationLoaded() override;
    void onMessage(std::string text) override;
    void onKeySequence(std::string name) override;
    void onTimer() override;
    void onDeviceListChanged() override;

    // The translation ID of each item of the language choice, in item order.
    const std::vector<std::string>& languageIDs() const { return FLanguageIDs; }

    wxIcon GetIconResource(const wxString& name);

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnChoicelanguageSelected(wxCommandEvent& event);
    void OnCheckboxshowphysicalClick(wxCommandEvent& event);
    void OnCheckboxshowlogicalClick(wxCommandEvent& event);
    void OnCheckboxdebuglogClick(wxCommandEvent& event);
    void OnButtonlogfileClick(wxCommandEvent& event);
    void OnButtonokClick(wxCommandEvent& event);
    void OnButtoncancelClick(wxCommandEvent& event);

    void fillControls();
    void fillLanguageChoice();
    // The debug log file's path in its field, the field (and the dialog) wide
    // enough to show the whole path as far as the width allows.
    void showLogFile(const wxString& path);
    // The widest the dialog may grow: its screen's work area, and no wider
    // than the main window it opens over.
    int widthLimit() const;
    // Fits the dialog to its texts within that width and keeps it whole on
    // the screen: a long path gives up the field's width first and is cut in
    // its middle, then the dialog moves.
    void refit();

    wxPanel* FMainPanel;
    wxStaticText* FLanguageLabel;
    wxChoice* FLanguageChoice;
    wxStaticText* FShowPhysicalLabel;
    wxCheckBox* FShowPhysicalBox;
    wxStaticText* FShowLogicalLabel;
    wxCheckBox* FShowLogicalBox;
    wxStaticText* FDebugLogLabel;
    wxCheckBox* FDebugLogBox;
    wxStaticText* FLogFileLabel;
    wxTextCtrl* FLogFileField;
    wxButton* FLogFileButton;
    wxPanel* FButtonBar;
    wxPanel* FOKPanel;
    wxBitmapButton* FOKButton;
    wxStaticText* FOKLabel;
    wxPanel* FCancelPanel;
    wxBitmapButton* FCancelButton;
    wxStaticText* FCancelLabel;

    std::string FSavedLanguage;
    bool FSavedShowPhysical = true;
    bool FSavedShowLogical = true;
    std::vector<std::string> FLanguageIDs;
    // The debug log file's whole path; the field may show it cut.
    wxString FLogFile;
    // The width the field asks for its whole path; -1 for its own.
    int FLogFileWanted = -1;
    WXUtils::WXPushButtonController FOKButtonController;
    WXUtils::WXPushButtonController FCancelButtonController;
};
