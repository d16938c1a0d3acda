#include "framework/CaptionedButton.h"

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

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
    return made;
}

} // namespace WXUtils
