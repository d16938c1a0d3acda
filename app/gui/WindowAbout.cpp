#include "app/gui/WindowAbout.h"

#include "framework/GUIController.h"
#include "app/gui/AddressOpening.h"
#include "framework/OEMLookup.h"
#include "framework/ProgramIcon.h"
#include "framework/WXBitmap.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"

#include <wx/bmpbuttn.h>
#include <wx/html/htmlwin.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{

constexpr const char* licensePath = "Settings/License";
constexpr const char* logoPath = "UI/Graphics/WindowAbout/Logo";
constexpr const char* iconPath = "UI/Graphics/WindowAbout/Icon";
constexpr const char* closeButtonGroup = "UI/Graphics/WindowAbout/ButtonClose";

// A missing picture leaves the control empty; the lookup has logged the path.
void showOEMImage(wxStaticBitmap* control, const char* path)
{
    if (const OEMValue* value = WXUtils::findOEMValue(path, "WindowAbout::applyOEMAndTexts"))
        control->SetBitmap(WXUtils::bitmapFromOEMValue(*value));
}

// The licence is HTML in UTF-8. Bytes that are not UTF-8 are taken as
// Latin-1, so that a wrongly encoded licence still shows all its text.
wxString licenseText()
{
    const OEMValue* value = WXUtils::findOEMValue(licensePath, "WindowAbout::OnIdle");
    if (!value || value->valueType() != OEMValueType::Binary || value->getBinarySize() == 0)
        return wxString();
    const auto* bytes = reinterpret_cast<const char*>(value->getBinaryData());
    const auto size = static_cast<size_t>(value->getBinarySize());
    const wxString text = wxString::FromUTF8(bytes, size);
    return text.empty() ? wxString(bytes, wxConvISO8859_1, size) : text;
}

void setUnderlined(wxMouseEvent& event, bool underlined)
{
    auto* label = wxDynamicCast(event.GetEventObject(), wxStaticText);
    if (!label)
        return;
    wxFont font = label->GetFont();
    font.SetUnderlined(underlined);
    label->SetFont(font);
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(WindowAbout, wxDialog);

wxBEGIN_EVENT_TABLE(WindowAbout, wxDialog)
    EVT_IDLE(WindowAbout::OnIdle)
    EVT_BUTTON(WindowAbout::closeButtonId, WindowAbout::OnButtoncloseClick)
wxEND_EVENT_TABLE()

WindowAbout::WindowAbout()
{
    Init();
}

WindowAbout::WindowAbout(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, position, size, style);
}

WindowAbout::~WindowAbout() = default;

bool WindowAbout::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog"))
        return false;
    CreateControls();
    Centre(wxBOTH);
    return true;
}

void WindowAbout::Init()
{
    FIconBitmap = nullptr;
    FHeaderLabel = nullptr;
    FTitleLabel = nullptr;
    FBuildLabel = nullptr;
    FCompanyLabel = nullptr;
    FAddressLabel = nullptr;
    FWebLabel = nullptr;
    FEmailLabel = nullptr;
    FLinkPanels[0] = nullptr;
    FLinkPanels[1] = nullptr;
    FTextPanel = nullptr;
    FLogoBitmap = nullptr;
    FCloseButton = nullptr;
    FCloseLabel = nullptr;
    FHtmlView = nullptr;
}

void WindowAbout::CreateControls()
{
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(topRow, 0, wxEXPAND | wxALL, 5);
    FIconBitmap = new wxStaticBitmap(this, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                     "staticBitmap");
    topRow->Add(FIconBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* textColumn = new wxBoxSizer(wxVERTICAL);
    topRow->Add(textColumn, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // The lines stand in the text column beside the icon, or fill their
    // address panel; never in the dialog's own sizer, which would put them
    // against its left edge. They follow each other like the lines of a
    // paragraph, so that the licence keeps the height of the window.
    constexpr int lineBorders = wxLEFT | wxRIGHT;
    const auto addLine = [textColumn, lineBorders](wxWindow* parent, const char* placeholder) {
        auto* label = new wxStaticText(parent, wxID_STATIC, wxGetTranslation(placeholder), wxDefaultPosition,
                                       wxDefaultSize, 0, "staticText");
        if (wxSizer* panelSizer = dynamic_cast<wxPanel*>(parent) ? parent->GetSizer() : nullptr)
            panelSizer->Add(label, 0, 0, 0);
        else
            textColumn->Add(label, 0, wxALIGN_RIGHT | lineBorders, 5);
        return label;
    };
    // wxGTK's static text has no window of its own and so is never told when
    // the pointer enters or leaves it: each address line sits in a windowed
    // panel of its size, which is.
    const auto addLinkPanel = [this, textColumn, lineBorders](int index) {
        auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel");
        panel->SetSizer(new wxBoxSizer(wxVERTICAL));
        textColumn->Add(panel, 0, wxALIGN_RIGHT | lineBorders, 5);
        FLinkPanels[index] = panel;
        return panel;
    };
    FHeaderLabel = addLine(this, "LabelAboutHeader");
    FTitleLabel = addLine(this, "LabelAboutTitle");
    FBuildLabel = addLine(this, "LabelAboutBuild");
    FCompanyLabel = addLine(this, "LabelAboutCompany");
    FAddressLabel = addLine(this, "LabelAboutAddress");
    FWebLabel = addLine(addLinkPanel(0), "LabelAboutWeb");
    FEmailLabel = addLine(addLinkPanel(1), "LabelAboutEmail");

    FTextPanel = new wxPanel(this, textPanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                             "panel");
    topSizer->Add(FTextPanel, 1, wxEXPAND | wxALL, 5);

    auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(bottomRow, 0, wxEXPAND | wxALL, 5);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    bottomRow->Add(leftColumn, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    leftColumn->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* middleColumn = new wxBoxSizer(wxVERTICAL);
    bottomRow->Add(middleColumn, 5, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    FLogoBitmap = new wxStaticBitmap(this, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                     "staticBitmap");
    middleColumn->Add(FLogoBitmap, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    middleColumn->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* rightColumn = new wxBoxSizer(wxVERTICAL);
    bottomRow->Add(rightColumn, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    rightColumn->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    FCloseButton = new wxBitmapButton(this, closeButtonId, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE, wxDefaultValidator, "button");
    rightColumn->Add(FCloseButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    FCloseLabel = new wxStaticText(this, wxID_STATIC, wxGetTranslation("LabelClose"), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticText");
    rightColumn->Add(FCloseLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    bindLinkEvents(FWebLabel, FLinkPanels[0]);
    bindLinkEvents(FEmailLabel, FLinkPanels[1]);

    const wxIcon& icon = WXUtils::programIcon();
    if (icon.IsOk())
        SetIcon(icon);

    applyOEMAndTexts();
}

void WindowAbout::bindLinkEvents(wxStaticText* label, wxPanel* panel)
{
    label->Bind(wxEVT_LEFT_DOWN, &WindowAbout::OnLabelClick, this, wxID_STATIC);
    label->Bind(wxEVT_ENTER_WINDOW, &WindowAbout::OnLabelMouseEnter, this, wxID_STATIC);
    label->Bind(wxEVT_LEAVE_WINDOW, &WindowAbout::OnLabelMouseLeave, this, wxID_STATIC);
    // wxGTK hands presses and motion over a static text to the text itself,
    // but crossings only to the window under it: the panel passes those on
    // as the line's own.
    using Handler = void (WindowAbout::*)(wxMouseEvent&);
    const std::pair<wxEventTypeTag<wxMouseEvent>, Handler> crossings[] = {
        {wxEVT_ENTER_WINDOW, &WindowAbout::OnLabelMouseEnter},
        {wxEVT_LEAVE_WINDOW, &WindowAbout::OnLabelMouseLeave},
    };
    // Named copies, not structured bindings: clang 14 (the fuzz build's
    // compiler) cannot capture those.
    for (const auto& crossing : crossings)
        panel->Bind(crossing.first, [this, label, handler = crossing.second](wxMouseEvent& event) {
            wxMouseEvent asLabel(event);
            asLabel.SetEventObject(label);
            asLabel.SetId(label->GetId());
            (this->*handler)(asLabel);
            event.Skip();
        });
}

void WindowAbout::applyOEMAndTexts()
{
    Application::applyNamedStyle(this, "Main");
    Application::applyNamedStyle(FHeaderLabel, "AboutHeader");
    Application::applyNamedStyle(FTitleLabel, "AboutTitle");
    for (wxStaticText* label : {FBuildLabel, FCompanyLabel, FAddressLabel, FWebLabel, FEmailLabel})
        Application::applyNamedStyle(label, "AboutText");
    Application::applyNamedStyle(FCloseLabel, "ButtonLabel");
    // The address panels stand in the dialog's background.
    if (UseBgCol())
        for (wxPanel* panel : FLinkPanels)
            panel->SetBackgroundColour(GetBackgroundColour());

    showOEMImage(FLogoBitmap, logoPath);
    showOEMImage(FIconBitmap, iconPath);

    if (const OEM::Group* group = WXUtils::findOEMGroup(closeButtonGroup, "WindowAbout::applyOEMAndTexts"))
        FCloseButtonController.loadStyle(*group);
    FCloseButtonController.attach(FCloseButton);

    SetTitle(Application::translatedText("WindowAbout.Title"));
    // The texts are shown as they are: an "&" is no mnemonic.
    const std::pair<wxStaticText*, const char*> texts[] = {
        {FHeaderLabel, "WindowAbout.AboutHeader"},   {FTitleLabel, "WindowAbout.AboutTitle"},
        {FBuildLabel, "WindowAbout.AboutBuild"},     {FCompanyLabel, "WindowAbout.AboutCompany"},
        {FAddressLabel, "WindowAbout.AboutAddress"}, {FWebLabel, "WindowAbout.AboutWeb"},
        {FEmailLabel, "WindowAbout.AboutEmail"},     {FCloseLabel, "WindowAbout.Close"},
    };
    for (const auto& [label, id] : texts)
        label->SetLabelText(Application::translatedText(id));
    Layout();
}

void WindowAbout::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (FHtmlView || !FTextPanel)
        return;
    FHtmlView = new wxHtmlWindow(FTextPanel, wxID_ANY, wxPoint(0, 0), FTextPanel->GetClientSize(),
                                 wxHW_SCROLLBAR_AUTO, "htmlWindow");
    // The window manager may still change the dialog's client area once its
    // frame is known: the view keeps filling whatever room the panel has.
    auto* viewSizer = new wxBoxSizer(wxVERTICAL);
    viewSizer->Add(FHtmlView, 1, wxEXPAND, 0);
    FTextPanel->SetSizer(viewSizer);
    FHtmlView->SetPage(licenseText());
}

void WindowAbout::OnLabelClick(wxMouseEvent& event)
{
    auto* label = wxDynamicCast(event.GetEventObject(), wxStaticText);
    const char* id = nullptr;
    if (label && label == FWebLabel)
        id = "WindowAbout.ClickWebURL";
    else if (label && label == FEmailLabel)
        id = "WindowAbout.ClickEMailURL";
    if (!id)
        return;
    // A handler that cannot show it leaves the address to the user.
    openAddress(Application::translatedText(id).utf8_string(), std::string(), this);
}

void WindowAbout::OnLabelMouseEnter(wxMouseEvent& event)
{
    setUnderlined(event, true);
}

void WindowAbout::OnLabelMouseLeave(wxMouseEvent& event)
{
    setUnderlined(event, false);
}

void WindowAbout::OnButtoncloseClick(wxCommandEvent&)
{
    EndModal(wxOK);
}

wxIcon WindowAbout::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
