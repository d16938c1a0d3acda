/*
 * Builds a modal message box with translated buttons and reports which one was pressed. Create()
 * lays out the panels and an empty button row; showModal() adds the buttons the flags ask for,
 * fits the window to the text and blocks. OnButtonClick() ends the wait with the flag that
 * FButtonFlags holds for the button's id. A window serves one showModal() call, since the buttons
 * it adds are not taken away again.
 */
#include "app/MessageWindow.h"

#include "framework/GUIController.h"
#include "framework/ProgramIcon.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

// The flag works both ways: a caller sets it to get the button, and showModal() returns it when
// that button is pressed.
struct ButtonKind
{
    int flag;
    const char* textId;
};

// In the order the buttons appear.
const ButtonKind buttonKinds[] = {
    {wxYES, "MessageBox.Yes"},
    {wxNO, "MessageBox.No"},
    {wxOK, "MessageBox.Ok"},
    {wxCANCEL, "MessageBox.Cancel"},
};

// A memory DC needs a bitmap selected before it can measure, and one pixel is enough as nothing is
// drawn. The result is the widest line's width and the height of all lines together.
wxSize textExtent(const wxString& text, const wxFont& font)
{
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    return dc.GetMultiLineTextExtent(text);
}

} // namespace

// The macro creates objects through the default constructor, which leaves the window unbuilt until
// Create() is called.
wxIMPLEMENT_DYNAMIC_CLASS(MessageWindow, wxDialog);

wxBEGIN_EVENT_TABLE(MessageWindow, wxDialog)
    EVT_WINDOW_CREATE(MessageWindow::OnWindowCreate)
wxEND_EVENT_TABLE()

MessageWindow::MessageWindow()
{
    Init();
}

MessageWindow::MessageWindow(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, position, size, style);
}

bool MessageWindow::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style)
{
    // Keeps command events such as button clicks from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog"))
        return false;
    CreateControls();
    // Sized for the placeholder text; showModal() calls Fit() again once the message and buttons
    // are in.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    return true;
}

void MessageWindow::Init()
{
    FMessageText = nullptr;
    FButtonSizer = nullptr;
    FMessagePanel = nullptr;
    FButtonPanel = nullptr;
}

void MessageWindow::CreateControls()
{
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    FMessagePanel = new wxPanel(this, messagePanelId, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    topSizer->Add(FMessagePanel, 1, wxEXPAND, 5);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    FMessagePanel->SetSizer(panelSizer);

    // A child of the panel whose sizer places it: wx requires the two to agree.
    FMessageText = new wxStaticText(FMessagePanel, wxID_STATIC, wxGetTranslation("Static text"), wxDefaultPosition,
                                    wxDefaultSize, wxALIGN_CENTRE);
    panelSizer->Add(FMessageText, 0, wxALL, 5);
    panelSizer->Add(5, 5, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);

    FButtonPanel = new wxPanel(FMessagePanel, buttonPanelId, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    panelSizer->Add(FButtonPanel, 1, wxEXPAND, 5);
    FButtonSizer = new wxBoxSizer(wxHORIZONTAL);
    FButtonPanel->SetSizer(FButtonSizer);
    // This stretching spacer takes up the spare width and so pushes the buttons added after it to
    // the right.
    FButtonSizer->Add(5, 5, 1, wxEXPAND | wxALL, 5);

    // wx closes a dialog on Escape only through a button with a standard id,
    // which the numbered buttons here are not: Escape acts as the close box.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });

    const wxIcon& icon = WXUtils::programIcon();
    if (icon.IsOk())
        SetIcon(icon);
}

int MessageWindow::showModal(const wxString& message, const wxString& caption, int flags)
{
    // Styles go first, so that fitMessage() measures with whatever font they leave on the label.
    Application::applyNamedStyle(FMessagePanel, "Main");
    Application::applyNamedStyle(FMessageText, "Main");
    Application::applyNamedStyle(FButtonPanel, "Main");

    // Ids count up from firstButtonId over the buttons actually made. For wxYES | wxNO, Yes gets
    // firstButtonId and No the id after it, and a click on No looks up that id and returns wxNO.
    wxWindowID id = firstButtonId;
    wxButton* noButton = nullptr;
    for (const ButtonKind& kind : buttonKinds)
    {
        if ((flags & kind.flag) == 0)
            continue;
        auto* button = new wxButton(FButtonPanel, id, Application::translatedText(kind.textId), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "button");
        FButtonSizer->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        if (kind.flag == wxNO && (flags & wxNO_DEFAULT))
        {
            button->SetFocus();
            noButton = button;
        }
        button->Bind(wxEVT_BUTTON, &MessageWindow::OnButtonClick, this);
        Application::applyNamedStyle(button, "TextButton");
        FButtonFlags[id] = kind.flag;
        ++id;
    }

    SetTitle(caption);
    // Fit() needs the label's final minimum size and Centre() the final window size, hence this
    // order.
    fitMessage(message);
    Fit();
    Centre(wxBOTH);
    if (noButton)
    {
        // wxGTK gives the focus to the first button when the dialog is shown:
        // No takes it back once the dialog is up.
        CallAfter([noButton] { noButton->SetFocus(); });
    }
    return ShowModal();
}

void MessageWindow::fitMessage(const wxString& message)
{
    // User and device text: an "&" is a character, not a mnemonic marker.
    FMessageText->SetLabelText(message);
    wxSize extent = textExtent(FMessageText->GetLabelText(), FMessageText->GetFont());
    if (extent.x > wrapWidth)
    {
        // Wrap() puts line breaks into the label, so the text has to be measured again for its new
        // width and height.
        FMessageText->Wrap(wrapWidth);
        extent = textExtent(FMessageText->GetLabelText(), FMessageText->GetFont());
    }
    FMessageText->SetMinSize(extent);
}

void MessageWindow::OnButtonClick(wxCommandEvent& event)
{
    event.StopPropagation();
    // An id that isn't in the map leaves the box open.
    const auto found = FButtonFlags.find(event.GetId());
    if (found != FButtonFlags.end())
        EndModal(found->second);
}

void MessageWindow::OnWindowCreate(wxWindowCreateEvent& event)
{
    event.Skip();
}

wxIcon MessageWindow::GetIconResource(const wxString&)
{
    return wxNullIcon;
}
