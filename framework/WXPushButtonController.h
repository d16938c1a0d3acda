#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>

class wxAnyButton;

namespace OEM
{
class Group;
}

namespace WXUtils
{

// Shows an OEM-styled button: the normal, hover, pushing and disabled images
// of an OEM group, optionally with a label painted on, become the button's
// state bitmaps. The controller follows the left mouse button itself so that
// the pushing image stays while the button is held, even as the mouse moves
// within it. It must be detached (or destroyed) before its button goes.
class WXPushButtonController : public wxEvtHandler
{
public:
    WXPushButtonController() = default;
    ~WXPushButtonController() override;
    WXPushButtonController(const WXPushButtonController&) = delete;
    WXPushButtonController& operator=(const WXPushButtonController&) = delete;

    // Every value is optional: "Default" stands in for missing state images;
    // the label centre defaults to the middle of the normal image.
    void loadStyle(const OEM::Group& group);
    void setImages(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing, const wxBitmap& disabled,
                   const wxColour& normalText, const wxColour& hoverText, const wxColour& pushingText,
                   const wxColour& disabledText, int32_t centreX, int32_t centreY);
    // Null detaches; the old button keeps the bitmaps it has.
    void attach(wxAnyButton* button);
    void setLabel(const wxString& text);

    wxAnyButton* button() const { return FButton; }
    bool isPressed() const { return FPressed; }
    // What the button is given for each state, label painted on.
    const wxBitmap& composedNormal() const { return FComposedNormal; }

private:
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);

    void updateButton();
    void recompose();
    wxBitmap paintLabel(const wxBitmap& image, const wxColour& colour, int x, int y) const;

    wxAnyButton* FButton = nullptr;
    wxBitmap FNormal;
    wxBitmap FHover;
    wxBitmap FPushing;
    wxBitmap FDisabled;
    wxBitmap FComposedNormal;
    wxBitmap FComposedHover;
    wxBitmap FComposedPushing;
    wxBitmap FComposedDisabled;
    wxColour FNormalText;
    wxColour FHoverText;
    wxColour FPushingText;
    wxColour FDisabledText;
    int32_t FCentreX = 0;
    int32_t FCentreY = 0;
    bool FPressed = false;
    bool FRecompose = false;
    wxString FLabel;
};

} // namespace WXUtils
