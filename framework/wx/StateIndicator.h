/*
 * Declares a borderless control that can be built in one step or, as wxWidgets' dynamic creation
 * needs, by the default constructor followed by Create. State and bitmaps may change at any time
 * afterwards, each change asking for a repaint. Drawing is kept apart from the paint event, so the
 * same picture can be put on another device context.
 */
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

namespace WXUtils
{

// A bitmap for "on" or "off" with a label beside it.
class StateIndicator : public wxControl
{
public:
    StateIndicator() = default;
    StateIndicator(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                   const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                   const wxString& name = "StateIndicator")
    {
        Create(parent, id, label, position, size, style, name);
    }

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = "StateIndicator");

    virtual void setState(bool state);
    virtual bool getState() const { return FState; }
    void setOnBitmap(const wxBitmap& bitmap);
    void setOffBitmap(const wxBitmap& bitmap);

    // The paint handler's drawing, on any device context of the client size.
    void draw(wxDC& dc) const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void onPaint(wxPaintEvent& event);
    // Skipping leaves the background to the default handling; draw itself paints only bitmap and
    // text.
    void onEraseBackground(wxEraseEvent& event) { event.Skip(); }

    // Until set, a bitmap is invalid: draw then shows the label alone, starting at x = 2.
    wxBitmap FOnBitmap;
    wxBitmap FOffBitmap;
    bool FState = false;

    wxDECLARE_DYNAMIC_CLASS(StateIndicator);
    wxDECLARE_EVENT_TABLE();
};

} // namespace WXUtils
