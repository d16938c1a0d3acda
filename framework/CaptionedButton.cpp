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
    made.caption = new wxStaticText(made.panel, wxID_STATIC, placeholder, wxDefaultPosition, wxDefaultSize,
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
