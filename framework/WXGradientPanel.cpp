/*
 * Paints a panel's client area with a two-colour gradient. The setters store their value and ask
 * for a repaint; the paint handler then draws from the current fields through a buffer.
 */
#include "framework/WXGradientPanel.h"

#include <wx/dcbuffer.h>

namespace WXUtils
{

wxIMPLEMENT_DYNAMIC_CLASS(GradientPanel, wxPanel);

namespace
{

constexpr int horizontalStyle = 2;

} // namespace

bool GradientPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                           const wxString& name)
{
    if (!wxPanel::Create(parent, id, position, size, style, name))
        return false;
    // The paint handler covers every pixel.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Bound here and not in a constructor, so a default-constructed panel gets its handler too
    // once Create is called.
    Bind(wxEVT_PAINT, &GradientPanel::onPaint, this);
    return true;
}

void GradientPanel::setStartColour(const wxColour& colour)
{
    FStart = colour;
    Refresh();
}

void GradientPanel::setEndColour(const wxColour& colour)
{
    FEnd = colour;
    Refresh();
}

void GradientPanel::setGradientStyle(int style)
{
    FStyle = style;
    Refresh();
}

void GradientPanel::draw(wxDC& dc) const
{
    const wxRect area(wxPoint(0, 0), GetClientSize());
    dc.GradientFillLinear(area, FStart, FEnd, FStyle == horizontalStyle ? wxEAST : wxSOUTH);
}

void GradientPanel::onPaint(wxPaintEvent&)
{
    // This DC requires the wxBG_STYLE_PAINT background style that Create sets.
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

} // namespace WXUtils
