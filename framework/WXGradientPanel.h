#pragma once

#include <wx/colour.h>
#include <wx/panel.h>

namespace WXUtils
{

// A panel filled with a linear gradient: style 2 runs from left to right,
// every other style from top to bottom.
class GradientPanel : public wxPanel
{
public:
    GradientPanel() = default;
    GradientPanel(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                  const wxString& name = "GradientPanel")
    {
        Create(parent, id, position, size, style, name);
    }
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = "GradientPanel");

    void setStartColour(const wxColour& colour);
    void setEndColour(const wxColour& colour);
    void setGradientStyle(int style);
    const wxColour& startColour() const { return FStart; }
    const wxColour& endColour() const { return FEnd; }
    int gradientStyle() const { return FStyle; }

    // The drawing of the paint handler, on any device context.
    void draw(wxDC& dc) const;

private:
    void onPaint(wxPaintEvent& event);

    wxColour FStart{255, 255, 255};
    wxColour FEnd{0, 0, 0};
    int FStyle = 1;

    wxDECLARE_DYNAMIC_CLASS(GradientPanel);
};

} // namespace WXUtils
