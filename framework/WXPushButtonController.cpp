/*
 * Drives the state bitmaps of a wxAnyButton from four images, four text colours and a label.
 * loadStyle reads a group and hands the result to setImages; setImages and setLabel mark the
 * composed images stale, and updateButton rebuilds them before it gives them to the button. The
 * mouse handlers flip FPressed and call updateButton, which picks the images to match. Style and
 * label may be set before a button is attached: until then only the fields change, and attach
 * applies them.
 */
#include "framework/WXPushButtonController.h"

#include "framework/WXBitmap.h"
#include "framework/WXColour.h"
#include "oem/Group.h"
#include "oem/OEMValue.h"

#include <wx/anybutton.h>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

namespace WXUtils
{

namespace
{

// The fallback covers only a value the group lacks. One that is present but does not decode gives
// the null bitmap, and that state is then without an image of its own.
wxBitmap groupImage(const OEM::Group& group, const char* name, const wxBitmap& fallback)
{
    const OEMValue* value = group.findValue(name);
    return value ? bitmapFromOEMValue(*value) : fallback;
}

wxColour groupColour(const OEM::Group& group, const char* name, const wxColour& fallback)
{
    const OEMValue* value = group.findValue(name);
    return value ? colourFromOEMValue(*value) : fallback;
}

int32_t groupInt(const OEM::Group& group, const char* name, int32_t fallback)
{
    const OEMValue* value = group.findValue(name);
    return value ? value->getInt32() : fallback;
}

// Gives the label's pixels the transparency of the image under them.
void copyAlpha(const wxBitmap& from, wxBitmap& to)
{
    wxBitmap& source = const_cast<wxBitmap&>(from);
    wxAlphaPixelData in(source);
    wxAlphaPixelData out(to);
    // Without raw access to both bitmaps the target keeps the alpha it has.
    if (!in || !out)
        return;
    wxAlphaPixelData::Iterator inRow(in);
    wxAlphaPixelData::Iterator outRow(out);
    // Runs over the source's size, so the target must be at least as large; paintLabel makes the
    // two equal.
    for (int y = 0; y < from.GetHeight(); ++y)
    {
        // Copies walk along the row while the row iterators stay at column 0, ready for OffsetY to
        // step straight down.
        wxAlphaPixelData::Iterator inPixel = inRow;
        wxAlphaPixelData::Iterator outPixel = outRow;
        for (int x = 0; x < from.GetWidth(); ++x, ++inPixel, ++outPixel)
            outPixel.Alpha() = inPixel.Alpha();
        inRow.OffsetY(in, 1);
        outRow.OffsetY(out, 1);
    }
}

} // namespace

WXPushButtonController::~WXPushButtonController()
{
    attach(nullptr);
}

void WXPushButtonController::loadStyle(const OEM::Group& group)
{
    const wxBitmap fallback = groupImage(group, "Default", wxNullBitmap);
    const wxBitmap normal = groupImage(group, "Normal", fallback);
    const wxBitmap hover = groupImage(group, "Hover", fallback);
    const wxBitmap pushing = groupImage(group, "Pushing", fallback);
    const wxBitmap disabled = groupImage(group, "Disabled", fallback);

    const wxColour black(0, 0, 0);
    const wxColour lightGrey(221, 221, 221);
    // The middle in whole pixels: a normal image of 101 x 30 gives (50, 15).
    const int32_t centreX = normal.IsOk() ? normal.GetWidth() / 2 : 0;
    const int32_t centreY = normal.IsOk() ? normal.GetHeight() / 2 : 0;
    setImages(normal, hover, pushing, disabled, groupColour(group, "NormalTextColor", black),
              groupColour(group, "HoverTextColor", lightGrey), groupColour(group, "PushingTextColor", black),
              groupColour(group, "DisabledTextColor", black), groupInt(group, "TextCenterX", centreX),
              groupInt(group, "TextCenterY", centreY));
}

void WXPushButtonController::setImages(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing,
                                       const wxBitmap& disabled, const wxColour& normalText,
                                       const wxColour& hoverText, const wxColour& pushingText,
                                       const wxColour& disabledText, int32_t centreX, int32_t centreY)
{
    FNormal = normal;
    FHover = hover;
    FPushing = pushing;
    FDisabled = disabled;
    FNormalText = normalText;
    FHoverText = hoverText;
    FPushingText = pushingText;
    FDisabledText = disabledText;
    FCentreX = centreX;
    FCentreY = centreY;
    // Composing is left to updateButton, because the label is measured and painted in the button's
    // font.
    FRecompose = true;
    if (FButton)
        updateButton();
}

void WXPushButtonController::attach(wxAnyButton* button)
{
    // Runs also when the same button is attached again, so the handlers are not bound twice.
    if (FButton)
    {
        FButton->Unbind(wxEVT_LEFT_DOWN, &WXPushButtonController::onLeftDown, this);
        FButton->Unbind(wxEVT_LEFT_UP, &WXPushButtonController::onLeftUp, this);
        FButton->Unbind(wxEVT_LEAVE_WINDOW, &WXPushButtonController::onLeave, this);
    }
    // A press begun on the old button is dropped, so the new one starts with its unpressed images.
    FPressed = false;
    FButton = button;
    if (!FButton)
        return;
    FButton->Bind(wxEVT_LEFT_DOWN, &WXPushButtonController::onLeftDown, this);
    FButton->Bind(wxEVT_LEFT_UP, &WXPushButtonController::onLeftUp, this);
    FButton->Bind(wxEVT_LEAVE_WINDOW, &WXPushButtonController::onLeave, this);
    updateButton();
}

void WXPushButtonController::setLabel(const wxString& text)
{
    FLabel = text;
    FRecompose = true;
    if (FButton)
        updateButton();
}

void WXPushButtonController::onLeftDown(wxMouseEvent& event)
{
    // Skipped so that the button's own mouse handling still runs and it can be clicked.
    event.Skip();
    if (!FPressed && FButton && FButton->IsEnabled())
    {
        FPressed = true;
        updateButton();
    }
}

void WXPushButtonController::onLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (FPressed)
    {
        FPressed = false;
        updateButton();
    }
}

void WXPushButtonController::onLeave(wxMouseEvent& event)
{
    event.Skip();
    // Leaving ends the press. Coming back with the mouse button still held does not bring the
    // pushing image back; that takes a new left-down event.
    if (FPressed)
    {
        FPressed = false;
        updateButton();
    }
}

// Needs a button: the callers either test FButton or act on FPressed, which only an attached
// button's events set.
void WXPushButtonController::updateButton()
{
    if (FRecompose)
        recompose();
    if (!FPressed)
    {
        if (FComposedNormal.IsOk())
        {
            FButton->SetBitmapLabel(FComposedNormal);
            FButton->SetBitmapPressed(FComposedNormal);
            FButton->SetBitmapFocus(FComposedNormal);
        }
        // After a release the current state must lose the pushing image even
        // when there is no hover image, or hovering would look pressed.
        if (FComposedHover.IsOk())
            FButton->SetBitmapCurrent(FComposedHover);
        else if (FComposedNormal.IsOk())
            FButton->SetBitmapCurrent(FComposedNormal);
    }
    else if (FComposedPushing.IsOk())
    {
        // All four states get the pushing image, so the button looks the same whichever one the
        // toolkit picks while it is held. Without a pushing image a press leaves these bitmaps as
        // they are.
        FButton->SetBitmapLabel(FComposedPushing);
        FButton->SetBitmapPressed(FComposedPushing);
        FButton->SetBitmapFocus(FComposedPushing);
        FButton->SetBitmapCurrent(FComposedPushing);
    }
    if (FComposedDisabled.IsOk())
        FButton->SetBitmapDisabled(FComposedDisabled);
}

void WXPushButtonController::recompose()
{
    // Starts from the unlabelled sources each time, so a new label is not painted over the old
    // one.
    FComposedNormal = FNormal;
    FComposedHover = FHover;
    FComposedPushing = FPushing;
    FComposedDisabled = FDisabled;
    FRecompose = false;
    if (FLabel.empty())
        return;

    int width = 0;
    int height = 0;
    {
        // The memory DC needs a bitmap selected into it; one pixel is enough for measuring text.
        wxBitmap scratch(1, 1, 32);
        wxMemoryDC measure(scratch);
        measure.SetFont(FButton->GetFont());
        measure.GetTextExtent(FLabel, &width, &height);
    }
    // From the label's centre to its top left corner: centre 50 and width 31 give 50 - 15 = 35. A
    // width of 120 gives -10, and the label loses its left end.
    const int x = FCentreX - width / 2;
    const int y = FCentreY - height / 2;
    struct Target
    {
        // A reference, so the assignment in the loop below replaces the composed member itself.
        wxBitmap& image;
        const wxColour& colour;
    };
    Target targets[] = {{FComposedNormal, FNormalText},
                        {FComposedHover, FHoverText},
                        {FComposedPushing, FPushingText},
                        {FComposedDisabled, FDisabledText}};
    for (Target& target : targets)
        if (target.image.IsOk())
            target.image = paintLabel(target.image, target.colour, x, y);
}

wxBitmap WXPushButtonController::paintLabel(const wxBitmap& image, const wxColour& colour, int x, int y) const
{
    wxBitmap painted(image.GetWidth(), image.GetHeight(), image.GetDepth());
    {
        // The inner scope ends the DC's hold on the bitmap before copyAlpha opens its pixels.
        wxMemoryDC dc(painted);
        // Translucent pixels of the image blend over black and not over whatever the new bitmap
        // held.
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(wxNullPen);
        dc.DrawRectangle(0, 0, image.GetWidth(), image.GetHeight());
        dc.DrawBitmap(image, 0, 0, false);
        dc.SetFont(FButton->GetFont());
        dc.SetTextForeground(colour);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawText(FLabel, x, y);
    }
    // Only a 32-bit image has alpha to carry over. The label takes it on as well, so text over a
    // fully transparent part of the image does not show.
    if (image.GetDepth() == 32)
        copyAlpha(image, painted);
    return painted;
}

} // namespace WXUtils
