#include "framework/WorkAreaPlacement.h"

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>

namespace WXUtils
{

wxRect workAreaOf(const wxWindow* window)
{
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

namespace
{

// The least move that brings `rect` whole into `bounds`: the far edge pulled
// in first, so that a window larger than the bounds keeps its corner (and
// its title bar) reachable.
wxRect movedInto(const wxRect& rect, const wxRect& bounds)
{
    wxRect moved = rect;
    moved.x = std::max(bounds.x, std::min(rect.x, bounds.GetRight() + 1 - rect.width));
    moved.y = std::max(bounds.y, std::min(rect.y, bounds.GetBottom() + 1 - rect.height));
    return moved;
}

void moveTo(wxTopLevelWindow* window, const wxRect& rect)
{
    if (rect.GetTopLeft() != window->GetPosition())
        window->Move(rect.GetTopLeft());
}

bool placeable(const wxTopLevelWindow* window)
{
    return window && wxGetDisplayInfo().type != wxDisplayWayland;
}

} // namespace

void keepWithinWorkArea(wxTopLevelWindow* window)
{
    if (placeable(window))
        moveTo(window, movedInto(window->GetRect(), workAreaOf(window)));
}

void keepWithinOwner(wxTopLevelWindow* window)
{
    if (!placeable(window))
        return;
    wxRect rect = window->GetRect();
    if (const wxWindow* owner = window->GetParent() ? wxGetTopLevelParent(window->GetParent()) : nullptr)
        rect = movedInto(rect, owner->GetRect());
    moveTo(window, movedInto(rect, workAreaOf(window)));
}

} // namespace WXUtils
