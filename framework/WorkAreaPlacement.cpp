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

void keepWithinWorkArea(wxTopLevelWindow* window)
{
    if (!window || wxGetDisplayInfo().type == wxDisplayWayland)
        return;
    const wxRect area = workAreaOf(window);
    const wxRect rect = window->GetRect();
    // The far edge pulled in first, so that a window larger than the area
    // keeps its corner (and its title bar) reachable.
    const int x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    const int y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    if (x != rect.x || y != rect.y)
        window->Move(x, y);
}

} // namespace WXUtils
