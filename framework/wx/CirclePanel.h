#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/panel.h>

#include <cmath>

namespace WXUtils
{

// A filled circle with a ring band inside its border, drawn once into a
// cached bitmap and redrawn only after a change.
class CirclePanel : public wxPanel
{
public:
    CirclePanel() = default;
    CirclePanel(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = "CirclePanel")
    {
        Create(parent, id, position, size, style, name);
    }

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = "CirclePanel");

    void setRingColour(const wxColour& colour);
    void setCircleColour(const wxColour& colour);
    void setRingThickness(int pixels);
    void setBorderThickness(int pixels);
    // Any number of changes in one turn of the event loop: one redraw.
    void invalidate();

    const wxColour& ringColour() const { return FRingColour; }
    const wxColour& circleColour() const { return FCircleColour; }
    int ringThickness() const { return FRingThickness; }
    int borderThickness() const { return FBorderThickness; }
    // How many deferred redraws have run.
    int redrawCount() const { return FRedraws; }
    bool hasCachedDrawing() const { return FCache.IsOk(); }
    // The cached drawing, made afresh when missing or of another size.
    const wxBitmap& drawing();

private:
    void onEraseBackground(wxEraseEvent& event);
    void redraw();

    bool FInvalidationPending = false;
    wxBitmap FCache;
    int FRingThickness = 10;
    int FBorderThickness = 4;
    wxColour FRingColour{255, 0, 0};
    wxColour FCircleColour{0, 0, 0};
    double FStartAngle = 0.0;
    double FEndAngle = 2.0 * M_PI;
    int FRedraws = 0;

    wxDECLARE_DYNAMIC_CLASS(CirclePanel);
    wxDECLARE_EVENT_TABLE();
};

} // namespace WXUtils
