/*
 * Draws a filled circle with a ring band inside its edge, centred in the panel, and keeps the
 * result in a bitmap. A setter that changes a value calls invalidate, which queues one redraw for
 * all changes made before it runs. redraw drops the bitmap and refreshes the window; the erase
 * handler then gets the picture from drawing, which rebuilds it when it is gone or of another
 * size.
 */
#include "framework/wx/CirclePanel.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <algorithm>
#include <memory>

// Outside the namespace, so the class record's name is the qualified one.
wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::CirclePanel, wxPanel);

namespace WXUtils
{

wxBEGIN_EVENT_TABLE(CirclePanel, wxPanel)
    EVT_ERASE_BACKGROUND(CirclePanel::onEraseBackground)
wxEND_EVENT_TABLE()

bool CirclePanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                         const wxString& name)
{
    // wxGTK sends erase-background events only to windows of this style.
    SetBackgroundStyle(wxBG_STYLE_ERASE);
    return wxPanel::Create(parent, id, position, size, style, name);
}

void CirclePanel::setRingColour(const wxColour& colour)
{
    if (colour == FRingColour)
        return;
    FRingColour = colour;
    invalidate();
}

void CirclePanel::setCircleColour(const wxColour& colour)
{
    if (colour == FCircleColour)
        return;
    FCircleColour = colour;
    invalidate();
}

void CirclePanel::setRingThickness(int pixels)
{
    if (pixels == FRingThickness)
        return;
    FRingThickness = pixels;
    invalidate();
}

void CirclePanel::setBorderThickness(int pixels)
{
    if (pixels == FBorderThickness)
        return;
    FBorderThickness = pixels;
    invalidate();
}

void CirclePanel::invalidate()
{
    if (FInvalidationPending)
        return;
    FInvalidationPending = true;
    CallAfter(&CirclePanel::redraw);
}

void CirclePanel::redraw()
{
    // Cleared first, so a change made from here on queues a redraw of its own.
    FInvalidationPending = false;
    FCache = wxBitmap();
    ++FRedraws;
    Refresh();
}

const wxBitmap& CirclePanel::drawing()
{
    const wxSize client = GetClientSize();
    // The size test catches a resize, which therefore needs no invalidate.
    if (FCache.IsOk() && FCache.GetSize() == client)
        return FCache;
    // A bitmap needs at least one pixel each way, also while the client area is empty.
    FCache = wxBitmap(std::max(client.GetWidth(), 1), std::max(client.GetHeight(), 1), 24);
    wxMemoryDC dc(FCache);
    // The bitmap has no alpha, so the area around the circle is filled with the panel's background
    // colour.
    dc.SetPen(wxPen(GetBackgroundColour()));
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(0, 0, FCache.GetWidth(), FCache.GetHeight());
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc)
        return FCache;
    // One pixel stays free on each side: a client area of 102 x 62 gives w = 100, h = 60, diameter
    // 60 and centre (51, 31).
    const double w = client.GetWidth() - 2;
    const double h = client.GetHeight() - 2;
    const double diameter = std::min(w, h);
    const double radius = diameter / 2;
    const double cx = w / 2 + 1;
    const double cy = h / 2 + 1;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->SetPen(wxPen(FCircleColour));
    gc->SetBrush(wxBrush(FCircleColour));
    gc->DrawEllipse(cx - radius, cy - radius, diameter, diameter);
    // The band lies inside the circle: radius 30, border 2 and ring 5 put it between radii 28 and
    // 23.
    const double outer = radius - FBorderThickness;
    const double inner = outer - FRingThickness;
    wxGraphicsPath band = gc->CreatePath();
    // The outer arc runs one way and the inner arc back, so the closed path bounds just the band
    // between the two angles.
    band.AddArc(cx, cy, outer, FStartAngle, FEndAngle, true);
    // Stopped at 0, so a ring thicker than the space left fills its sector to the centre.
    band.AddArc(cx, cy, std::max(inner, 0.0), FEndAngle, FStartAngle, false);
    band.CloseSubpath();
    gc->SetPen(wxPen(FRingColour));
    gc->SetBrush(wxBrush(FRingColour));
    gc->FillPath(band);
    return FCache;
}

void CirclePanel::onEraseBackground(wxEraseEvent& event)
{
    if (wxDC* dc = event.GetDC())
        dc->DrawBitmap(drawing(), 0, 0, false);
    else
    {
        wxClientDC client(this);
        client.DrawBitmap(drawing(), 0, 0, false);
    }
}

} // namespace WXUtils
