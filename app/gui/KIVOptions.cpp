/*
 * Makes the options dialog's window, fills it from the application and hands the choices back.
 * Create() builds the controls with placeholder texts; the init event then calls fillControls(),
 * which remembers the state Cancel restores and puts in the real values, styles and texts. From
 * there the handlers write to the application or to the translation manager, whose change comes
 * back through onTranslationChanged(). A new text or log path ends in refit(), which settles the
 * widths of the log file field and the dialog together. FLanguageIDs runs parallel to the items of
 * the language choice, and FLogFile holds the path that OK stores.
 */
#include "app/gui/KIVOptions.h"

#include "app/KIVController.h"
#include "core/Paths.h"
#include "framework/CaptionedButton.h"
#include "framework/OEMLookup.h"
#include "framework/ProgramIcon.h"
#include "framework/WXReadOnlyField.h"
#include "framework/WXShortenedPath.h"
#include "framework/WorkAreaPlacement.h"
#include "oem/Group.h"
#include "translation/TranslationManager.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <set>

namespace
{

constexpr const char* okButtonGroup = "UI/Graphics/WindowOptions/ButtonOK";
constexpr const char* cancelButtonGroup = "UI/Graphics/WindowOptions/ButtonCancel";
// GTK's file chooser matches patterns case-sensitively.
constexpr const char* logFilePattern = "*.log;*.LOG";

// A missing button group leaves the button's default look; the lookup has
// logged the path.
void loadButtonStyle(WXUtils::WXPushButtonController& controller, const char* path)
{
    if (const OEM::Group* group = WXUtils::findOEMGroup(path, "KIVOptions::onOEMLoaded"))
        controller.loadStyle(*group);
}

Translation::TranslationManager* translations()
{
    // Can be null, so callers test it before use.
    return app().translationManager();
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(KIVOptions, wxDialog);

// The two closing buttons carry ids of their own instead of wxID_OK and wxID_CANCEL, so wxDialog's
// built-in button handling does not apply and the handlers named here must end the dialog
// themselves.
wxBEGIN_EVENT_TABLE(KIVOptions, wxDialog)
    EVT_INIT_DIALOG(KIVOptions::OnInitDialog)
    EVT_CHOICE(KIVOptions::languageChoiceId, KIVOptions::OnChoicelanguageSelected)
    EVT_CHECKBOX(KIVOptions::showPhysicalBoxId, KIVOptions::OnCheckboxshowphysicalClick)
    EVT_CHECKBOX(KIVOptions::showLogicalBoxId, KIVOptions::OnCheckboxshowlogicalClick)
    EVT_CHECKBOX(KIVOptions::debugLogBoxId, KIVOptions::OnCheckboxdebuglogClick)
    EVT_BUTTON(KIVOptions::logFileButtonId, KIVOptions::OnButtonlogfileClick)
    EVT_BUTTON(KIVOptions::okButtonId, KIVOptions::OnButtonokClick)
    EVT_BUTTON(KIVOptions::cancelButtonId, KIVOptions::OnButtoncancelClick)
wxEND_EVENT_TABLE()

KIVOptions::KIVOptions()
{
    // No window exists after this constructor; Create() has to follow. The dynamic class macro
    // needs a constructor without arguments.
    Init();
}

KIVOptions::KIVOptions(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                       const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, position, size, style);
}

KIVOptions::~KIVOptions() = default;

bool KIVOptions::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                        const wxSize& size, long style)
{
    // Command events that a handler skips, as the debug log box's does, stop at this dialog and do
    // not climb on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog"))
        return false;
    CreateControls();
    // Escape and the window manager's close box go through Cancel: the
    // language and the listing act at once and must be put back however the
    // dialog is left without OK. Neither finds a button of its own, since
    // Cancel is a picture button with the dialog's own id.
    SetEscapeId(cancelButtonId);
    // Sizes the dialog to its controls, so the size passed in (400 by 300 by default) does not
    // last.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

// Runs first in both constructors. A null FMainPanel is how onOEMLoaded() and
// onTranslationChanged() tell that there are no controls yet. The pointers own nothing: wxWidgets
// destroys the child windows with their parent.
void KIVOptions::Init()
{
    FMainPanel = nullptr;
    FLanguageLabel = nullptr;
    FLanguageChoice = nullptr;
    FShowPhysicalLabel = nullptr;
    FShowPhysicalBox = nullptr;
    FShowLogicalLabel = nullptr;
    FShowLogicalBox = nullptr;
    FDebugLogLabel = nullptr;
    FDebugLogBox = nullptr;
    FLogFileLabel = nullptr;
    FLogFileField = nullptr;
    FLogFileButton = nullptr;
    FButtonBar = nullptr;
    FOKPanel = nullptr;
    FOKButton = nullptr;
    FOKLabel = nullptr;
    FCancelPanel = nullptr;
    FCancelButton = nullptr;
    FCancelLabel = nullptr;
}

void KIVOptions::CreateControls()
{
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    FMainPanel = new wxPanel(this, mainPanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                             "panel");
    topSizer->Add(FMainPanel, 1, wxEXPAND, 5);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    FMainPanel->SetSizer(panelSizer);

    // Two columns, filled in the order of the Add calls: a row takes its label first and its
    // control second, and one cell left out would shift all that follow.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    // Counted from 0, so this is the log file's row, after language, physical, logical and debug
    // log. A row inserted above it moves the number.
    grid->AddGrowableRow(4);
    grid->AddGrowableCol(1);
    panelSizer->Add(grid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    // The placeholder stays until onTranslationChanged() replaces it, so a label made here also
    // needs its entry in the table there.
    const auto addLabel = [this, grid](const char* placeholder) {
        auto* label = new wxStaticText(FMainPanel, wxID_STATIC, wxGetTranslation(placeholder), wxDefaultPosition,
                                       wxDefaultSize, 0);
        grid->Add(label, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return label;
    };
    // The box has no text of its own; the label in the left column names it.
    const auto addBox = [this, grid](wxWindowID id) {
        auto* box = new wxCheckBox(FMainPanel, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
        box->SetValue(false);
        grid->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return box;
    };

    FLanguageLabel = addLabel("LabelChoiceLanguage");
    FLanguageChoice = new wxChoice(FMainPanel, languageChoiceId, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0);
    grid->Add(FLanguageChoice, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);

    FShowPhysicalLabel = addLabel("LabelShowPhysical");
    FShowPhysicalBox = addBox(showPhysicalBoxId);
    FShowLogicalLabel = addLabel("LabelShowLogical");
    FShowLogicalBox = addBox(showLogicalBoxId);
    FDebugLogLabel = addLabel("LabelDebugLog");
    FDebugLogBox = addBox(debugLogBoxId);

    auto* labelRow = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(labelRow, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 5);
    FLogFileLabel = new wxStaticText(FMainPanel, wxID_STATIC, wxGetTranslation("LabelDebugLogFile"),
                                     wxDefaultPosition, wxDefaultSize, 0);
    labelRow->Add(FLogFileLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(fileRow, 0, wxEXPAND, 5);
    FLogFileField = new wxTextCtrl(FMainPanel, logFileFieldId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_READONLY);
    fileRow->Add(FLogFileField, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    FLogFileButton = new wxButton(FMainPanel, logFileButtonId, wxGetTranslation("ButtonLogFile"), wxDefaultPosition,
                                  wxDefaultSize, 0);
    fileRow->Add(FLogFileButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);

    FButtonBar = new wxPanel(FMainPanel, buttonBarId, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    panelSizer->Add(FButtonBar, 0, wxEXPAND, 5);
    auto* barSizer = new wxBoxSizer(wxHORIZONTAL);
    FButtonBar->SetSizer(barSizer);
    // An empty stretching item: it takes the spare width and pushes the buttons to the right edge.
    barSizer->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // The last three parameters are references to the dialog's members, which receive the windows
    // made here; styling and translation reach them through those members.
    const auto addButton = [this, barSizer](wxWindowID panelId, wxWindowID buttonId, const char* placeholder,
                                            wxPanel*& panel, wxBitmapButton*& button, wxStaticText*& label) {
        const WXUtils::CaptionedButton made = WXUtils::makeCaptionedButton(
            FButtonBar, panelId, buttonId, wxGetTranslation(placeholder), WXUtils::cfPanelWidth);
        barSizer->Add(made.panel, 0, wxALIGN_CENTER_VERTICAL, 5);
        panel = made.panel;
        button = made.button;
        label = made.caption;
    };
    addButton(okPanelId, okButtonId, "ok", FOKPanel, FOKButton, FOKLabel);
    addButton(cancelPanelId, cancelButtonId, "cancel", FCancelPanel, FCancelButton, FCancelLabel);

    const wxIcon& icon = WXUtils::programIcon();
    if (icon.IsOk())
        SetIcon(icon);
}

// With both countries known: "[de] German (Germany) / Deutsch (Deutschland)"; with neither: "[de]
// German / Deutsch". The parts are joined as UTF-8 bytes and converted once at the end.
wxString KIVOptions::languageLabel(const Translation::TranslationInfo& info)
{
    std::string label = "[" + info.ID + "] " + info.EnglishLanguageName;
    if (!info.EnglishCountryName.empty())
        label += " (" + info.EnglishCountryName + ")";
    label += " / " + info.LocalLanguageName;
    if (!info.LocalCountryName.empty())
        label += " (" + info.LocalCountryName + ")";
    return wxString::FromUTF8(label);
}

// wxWidgets sends this event when the dialog is about to be shown, so the controls take the
// settings of that moment and not those of construction. Skipping the event leaves wxWidgets its
// own default handling.
void KIVOptions::OnInitDialog(wxInitDialogEvent& event)
{
    fillControls();
    // Centred at the size of its texts, not at the placeholders' it was made
    // with: it grows to the right when filled.
    Centre(wxBOTH);
    WXUtils::keepWithinOwner(this);
    event.Skip();
}

void KIVOptions::fillControls()
{
    // Attached before onOEMLoaded() further down loads the button styles into the controllers.
    FOKButtonController.attach(FOKButton);
    FCancelButtonController.attach(FCancelButton);
    const Translation::TranslationManager* manager = translations();
    // The state Cancel returns to. It is read once here, before the user can change anything, and
    // the handlers never update it, so several changes in a row still go back to the first value.
    FSavedLanguage = manager ? manager->FCurrentLanguage : std::string();
    FSavedShowLogical = app().getShowLogicalDevices();
    FSavedShowPhysical = app().getShowPhysicalDevices();
    // SetValue() sends no checkbox event, so filling the boxes does not run the click handlers and
    // writes nothing back to the application.
    FShowLogicalBox->SetValue(FSavedShowLogical);
    FShowPhysicalBox->SetValue(FSavedShowPhysical);
    FDebugLogBox->SetValue(app().isDebugLogEnabled());
    fillLanguageChoice();
    onOEMLoaded();
    onTranslationChanged();
    // Last, because the path is measured with the font that the styles give the field. The refit()
    // inside onTranslationChanged() has by then run without a path, with FLogFileWanted still -1,
    // and left the field at its narrowest.
    showLogFile(wxString::FromUTF8(app().getDebugLogFile()));
}

void KIVOptions::showLogFile(const wxString& path)
{
    // OK and the file chooser read this member and not the field, whose text may be a shortened
    // path that names no file.
    FLogFile = path;
    FLogFileField->SetToolTip(path);
    // Measured at the field's own font, set by the styles above.
    FLogFileWanted = FLogFileField->GetSizeFromTextSize(FLogFileField->GetTextExtent(path).GetWidth()).GetWidth();
    refit();
}

// With a work area 1920 wide and a main window 1024 wide the limit is 1024; without a parent the
// work area alone decides.
int KIVOptions::widthLimit() const
{
    int limit = WXUtils::workAreaOf(this).GetWidth();
    // Opened over the main window, it stays no wider than that.
    if (const wxWindow* owner = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr)
        limit = std::min(limit, owner->GetSize().GetWidth());
    return limit;
}

void KIVOptions::refit()
{
    // A path longer than most of the width is the only text that can be cut.
    constexpr int narrowestField = 150;
    const int limit = widthLimit();
    // First fitted with the field at its narrowest: the dialog's width less these 150 is then what
    // everything beside the field needs.
    FLogFileField->SetMinSize(wxSize(narrowestField, -1));
    Fit();
    // What the other texts (longer in some languages) leave the field.
    const int room = limit - (GetSize().GetWidth() - narrowestField);
    // With a limit of 1000 and a dialog 500 wide at the narrowest field, room is 1000 - (500 -
    // 150) = 650. A path wanting 900 gets 650, the least of 900, 750 and 650; one wanting 400 gets
    // 400. If room falls below 150 the field still keeps 150, and the dialog passes the limit.
    const int fieldWidth = std::max(narrowestField, std::min({FLogFileWanted, limit * 3 / 4, room}));
    FLogFileField->SetMinSize(wxSize(fieldWidth, -1));
    Fit();
    // The field's actual size is read just below, so the sizers must have placed it by now.
    Layout();
    // The path cut in its middle to the field's width: its start and its
    // file name stay in sight, the whole path is the tool tip.
    const int margins = FLogFileField->GetSizeFromTextSize(0).GetWidth();
    // The field's width includes its margins, which hold no text: 400 wide with margins of 10
    // leaves 390 for the path.
    FLogFileField->ChangeValue(
        WXUtils::shortenedPath(FLogFile, FLogFileField->GetSize().GetWidth() - margins, *FLogFileField));
    // Grown after it was placed (a chosen path, another language): pulled
    // back within the main window and the screen.
    WXUtils::keepWithinOwner(this);
}

// The ID list and the items are cleared together and grow together; an ID without a translation is
// skipped before either is touched. The choice is made unsorted, so item n belongs to
// FLanguageIDs[n]. Without a manager both stay empty.
void KIVOptions::fillLanguageChoice()
{
    FLanguageIDs.clear();
    FLanguageChoice->Clear();
    const Translation::TranslationManager* manager = translations();
    if (!manager)
        return;
    std::set<std::string> ids;
    manager->getTranslationIDs(ids);
    for (const std::string& id : ids)
    {
        const Translation::Translation* translation = manager->getTranslation(id);
        if (!translation)
            continue;
        FLanguageIDs.push_back(id);
        const int item = FLanguageChoice->Append(languageLabel(translation->FTranslationInfo));
        // If no entry matches the current language, nothing is selected. Selecting by code sends
        // no choice event, so setLanguage() is not called here.
        if (translation->FTranslationInfo.ID == manager->FCurrentLanguage)
            FLanguageChoice->SetSelection(item);
    }
}

void KIVOptions::OnChoicelanguageSelected(wxCommandEvent& event)
{
    const int index = event.GetSelection();
    Translation::TranslationManager* manager = translations();
    // The index is negative when no item is selected; the check also keeps it within the ID list
    // before the cast is used for access.
    if (!manager || index < 0 || static_cast<size_t>(index) >= FLanguageIDs.size())
        return;
    // The controller stores the choice and every open window, this one too,
    // re-translates itself.
    manager->setLanguage(FLanguageIDs[static_cast<size_t>(index)]);
}

void KIVOptions::OnCheckboxshowphysicalClick(wxCommandEvent& event)
{
    // Takes effect at once; FSavedShowPhysical keeps the value from opening for Cancel.
    app().setShowPhysicalDevices(event.IsChecked());
}

void KIVOptions::OnCheckboxshowlogicalClick(wxCommandEvent& event)
{
    app().setShowLogicalDevices(event.IsChecked());
}

void KIVOptions::OnCheckboxdebuglogClick(wxCommandEvent& event)
{
    // Read by OK only.
    event.Skip();
}

void KIVOptions::OnButtonlogfileClick(wxCommandEvent&)
{
    // The chooser opens in the folder of the path last picked, even if OK has not stored it yet.
    const std::string current = FLogFile.utf8_string();
    const wxString chosen =
        wxFileSelector(Application::translatedText("WindowOptions.DebugLogBrowseMessage"),
                       wxString::FromUTF8(Files::dirName(current)), wxString::FromUTF8(Files::fileName(current)),
                       wxEmptyString, logFilePattern, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
    // Empty means the chooser was cancelled, and the former path stays.
    if (!chosen.empty())
        showLogFile(chosen);
}

void KIVOptions::OnButtonokClick(wxCommandEvent&)
{
    const std::string file = FLogFile.utf8_string();
    // Switching on before naming the new file would start the log in the old
    // one, and the lines held since start-up would land there; off first, so
    // that the old file is not touched either.
    if (FDebugLogBox->GetValue())
    {
        app().setDebugLogFile(file);
        app().setDebugLogEnabled(true);
    }
    else
    {
        app().setDebugLogEnabled(false);
        app().setDebugLogFile(file);
    }
    // ShowModal() returns this value, which is wxOK and not wxID_OK; a caller has to compare with
    // the same constant.
    EndModal(wxOK);
}

// Also reached by Escape and the close box, through SetEscapeId(). The debug log needs no
// restoring, since its box and path are passed on by OK alone.
void KIVOptions::OnButtoncancelClick(wxCommandEvent&)
{
    app().setShowLogicalDevices(FSavedShowLogical);
    app().setShowPhysicalDevices(FSavedShowPhysical);
    // Also when unchanged: every window re-translates once more.
    if (Translation::TranslationManager* manager = translations())
        manager->setLanguage(FSavedLanguage);
    EndModal(wxCANCEL);
}

void KIVOptions::onOEMLoaded()
{
    // Nothing to style before CreateControls() has run.
    if (!FMainPanel)
        return;
    loadButtonStyle(FOKButtonController, okButtonGroup);
    loadButtonStyle(FCancelButtonController, cancelButtonGroup);
    for (wxWindow* window : {static_cast<wxWindow*>(FMainPanel), static_cast<wxWindow*>(FButtonBar),
                             static_cast<wxWindow*>(FOKPanel), static_cast<wxWindow*>(FCancelPanel)})
        Application::applyNamedStyle(window, "Main");
    Application::applyNamedStyle(FOKLabel, "ButtonLabel");
    Application::applyNamedStyle(FCancelLabel, "ButtonLabel");
    for (wxWindow* window : {static_cast<wxWindow*>(FLanguageLabel), static_cast<wxWindow*>(FShowLogicalLabel),
                             static_cast<wxWindow*>(FShowPhysicalLabel), static_cast<wxWindow*>(FDebugLogLabel),
                             static_cast<wxWindow*>(FLogFileLabel), static_cast<wxWindow*>(FLogFileField)})
        Application::applyNamedStyle(window, "Option");
    Application::applyNamedStyle(FLogFileButton, "TextButton");
    // Browse is the only way to name the file; drawn on the panel's colour
    // set above.
    WXUtils::showReadOnly(*FLogFileField);
}

void KIVOptions::onTranslationChanged()
{
    if (!FMainPanel)
        return;
    // Styles go first: they set the fonts, and refit() at the end measures the new texts with
    // them.
    onOEMLoaded();
    SetTitle(Application::translatedText("WindowOptions.Title"));
    // Translated texts are shown as they are: an "&" is no mnemonic.
    const std::pair<wxControl*, const char*> texts[] = {
        {FOKLabel, "WindowOptions.ButtonOK"},
        {FCancelLabel, "WindowOptions.ButtonCancel"},
        {FLanguageLabel, "WindowOptions.LabelLanguage"},
        {FShowLogicalLabel, "WindowOptions.LabelShowLogical"},
        {FShowPhysicalLabel, "WindowOptions.LabelShowPhysical"},
        {FDebugLogLabel, "WindowOptions.LabelDebugLog"},
        {FLogFileLabel, "WindowOptions.LabelDebugLogFile"},
        {FLogFileButton, "WindowOptions.ButtonDebugLogFile"},
    };
    for (const auto& [control, id] : texts)
        control->SetLabelText(Application::translatedText(id));
    refit();
}

// A configuration loaded while the dialog is open does not refill it: the controls keep what
// fillControls() read and what the user chose since.
void KIVOptions::onConfigurationLoaded() {}

void KIVOptions::onMessage(std::string) {}

void KIVOptions::onKeySequence(std::string) {}

void KIVOptions::onTimer() {}

void KIVOptions::onDeviceListChanged() {}

wxIcon KIVOptions::GetIconResource(const wxString&)
{
    // No icon is looked up by name; the dialog's own icon is set in CreateControls().
    return wxNullIcon;
}
