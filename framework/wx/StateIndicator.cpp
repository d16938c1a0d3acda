/*
 * Shows one of two bitmaps, picked by a boolean, with the label to its right, both centred
 * vertically. The setters store their value and call Refresh, which only queues a repaint; the
 * later paint event reaches onPaint, which hands its device context to draw. DoGetBestSize counts
 * the same 4 pixels beside a bitmap that draw leaves, so the two must change together.
 */
#include "framework/wx/StateIndicator.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

// Outside the namespace, so the class record's name is the qualified one.
wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::StateIndicator, wxControl);

namespace WXUtils
{

wxBEGIN_EVENT_TABLE(StateIndicator, wxControl)
    EVT_PAINT(StateIndicator::onPaint)
    EVT_ERASE_BACKGROUND(StateIndicator::onEraseBackground)
wxEND_EVENT_TABLE()

bool StateIndicator::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                            const wxSize& size, long style, const wxString& name)
{
    // Border bits from the caller are dropped. Centring depends on the client height, so a resize
    // moves what is already drawn and needs the full repaint.
    const long ownStyle = (style & ~wxBORDER_MASK) | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE;
    if (!wxControl::Create(parent, id, position, size, ownStyle, wxDefaultValidator, name))
        return false;
    SetLabel(label);
    return true;
}

void StateIndicator::setState(bool state)
{
    FState = state;
    Refresh();
}

void StateIndicator::setOnBitmap(const wxBitmap& bitmap)
{
    FOnBitmap = bitmap;
    Refresh();
}

void StateIndicator::setOffBitmap(const wxBitmap& bitmap)
{
    FOffBitmap = bitmap;
    Refresh();
}

wxSize StateIndicator::DoGetBestSize() const
{
    // Both bitmaps count, whatever the state, so a switch never needs more room. A 20x20 bitmap
    // with a 30x14 label gives 20 + 4 + 30 = 54 by 20.
    int width = 16;
    int height = 16;
    for (const wxBitmap* bitmap : {&FOnBitmap, &FOffBitmap})
        if (bitmap->IsOk())
        {
            width = std::max(width, bitmap->GetWidth() + 4);
            height = std::max(height, bitmap->GetHeight());
        }
    if (!GetLabel().empty())
    {
        int textWidth = 0;
        int textHeight = 0;
        const wxFont font = GetFont();
        GetTextExtent(GetLabel(), &textWidth, &textHeight, nullptr, nullptr, &font);
        width += textWidth;
        height = std::max(height, textHeight);
    }
    return wxSize(width, height);
}

void StateIndicator::draw(wxDC& dc) const
{
    const wxBitmap& bitmap = FState ? FOnBitmap : FOffBitmap;
    const wxSize client = GetClientSize();
    int textX = 2;
    if (bitmap.IsOk())
    {
        dc.DrawBitmap(bitmap, 2, (client.GetHeight() - bitmap.GetHeight()) / 2, false);
        textX = bitmap.GetWidth() + 4;
    }
    dc.SetFont(GetFont());
    int textWidth = 0;
    int textHeight = 0;
    dc.GetTextExtent(GetLabel(), &textWidth, &textHeight);
    dc.DrawText(GetLabel(), textX, (client.GetHeight() - textHeight) / 2);
}

void StateIndicator::onPaint(wxPaintEvent&)
{
    // wxWidgets requires a wxPaintDC in a paint handler, even when nothing gets drawn.
    wxPaintDC dc(this);
    draw(dc);
}

} // namespace WXUtils
