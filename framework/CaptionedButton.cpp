#include "framework/CaptionedButton.h"

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

namespace WXUtils
{

namespace
{

constexpr int border = 5;

// A caption that keeps the width its panel gives it (wxST_NO_AUTORESIZE)
// still tells its panel the size of each new text: wx would go on reporting
// the size of the text it was made with, and a longer translation would be
// cut at both ends when the window is fitted again.
class CaptionText : public wxStaticText
{
public:
    using wxStaticText::wxStaticText;

    void SetLabel(const wxString& label) override
    {
        wxStaticText::SetLabel(label);
        InvalidateBestSize();
    }
};

// Without its picture the button is a small empty box above the caption, out
// of the place a user clicks: then the whole face (the panel and its caption)
// answers as the button does, a press and a release on it giving one click.
// With its picture the caption stays a text, as it always was.
void answerOnTheWholeFace(const CaptionedButton& made)
{
    wxPanel* panel = made.panel;
    wxBitmapButton* button = made.button;
    const auto standsIn = [button] { return !button->GetBitmap().IsOk() && button->IsEnabled(); };
    auto pressed = std::make_shared<bool>(false);
    for (wxWindow* face : {static_cast<wxWindow*>(made.panel), static_cast<wxWindow*>(made.caption)})
    {
        face->Bind(wxEVT_LEFT_DOWN, [standsIn, pressed](wxMouseEvent& event) {
            event.Skip();
            *pressed = standsIn();
        });
        face->Bind(wxEVT_LEFT_UP, [face, panel, button, standsIn, pressed](wxMouseEvent& event) {
            event.Skip();
            const bool wasPressed = *pressed;
            *pressed = false;
            // Released off the face: no click, as on any button.
            if (!wasPressed || !standsIn() ||
                !panel->GetScreenRect().Contains(face->ClientToScreen(event.GetPosition())))
                return;
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->HandleWindowEvent(click);
        });
    }
}

} // namespace

CaptionedButton makeCaptionedButton(wxWindow* parent, wxWindowID panelId, wxWindowID buttonId,
                                    const wxString& placeholder, ECaptionFit fit, long panelStyle)
{
    CaptionedButton made;
    made.panel = new wxPanel(parent, panelId, wxDefaultPosition, wxDefaultSize, panelStyle);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    made.panel->SetSizer(sizer);
    made.button = new wxBitmapButton(made.panel, buttonId, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                     wxBORDER_NONE);
    sizer->Add(made.button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    // A caption wider than its text keeps its width when the text changes.
    const long captionStyle = fit == cfOwnWidth ? 0 : wxALIGN_CENTRE | wxST_NO_AUTORESIZE;
    made.caption = new CaptionText(made.panel, wxID_STATIC, placeholder, wxDefaultPosition, wxDefaultSize,
                                   captionStyle);
    switch (fit)
    {
    case cfOwnWidth:
        sizer->Add(made.caption, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
        break;
    case cfPanelWidth:
        sizer->Add(made.caption, 0, wxEXPAND | wxALL, border);
        break;
    case cfPanelRest:
        sizer->Add(made.caption, 1, wxEXPAND | wxLEFT | wxRIGHT, border);
        break;
    }
    answerOnTheWholeFace(made);
    return made;
}

} // namespace WXUtils
