#pragma once

#include <wx/defs.h>
#include <wx/string.h>

class wxBitmapButton;
class wxPanel;
class wxStaticText;
class wxWindow;

namespace WXUtils
{

// How the caption under the picture takes its room in the panel.
enum ECaptionFit
{
    // As wide as its text, centred under the picture.
    cfOwnWidth,
    // The panel's width, its text centred.
    cfPanelWidth,
    // The panel's width and the height the picture leaves, its text centred.
    cfPanelRest,
};

// A picture button over its caption, both in a panel of their own: the shape
// of every window's command buttons, whose pictures and texts come later from
// the OEM data and the translation. While the button shows no picture (none
// in the OEM data, or one the picture budget left out) a click anywhere on
// the panel or its caption clicks the button.
struct CaptionedButton
{
    wxPanel* panel = nullptr;
    wxBitmapButton* button = nullptr;
    wxStaticText* caption = nullptr;
};

CaptionedButton makeCaptionedButton(wxWindow* parent, wxWindowID panelId, wxWindowID buttonId,
                                    const wxString& placeholder, ECaptionFit fit,
                                    long panelStyle = wxTAB_TRAVERSAL | wxNO_BORDER);

} // namespace WXUtils
