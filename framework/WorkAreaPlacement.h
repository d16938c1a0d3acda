#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

namespace WXUtils
{

// The part of the window's display that panels and docks leave free (the
// first display's when the window lies on none).
wxRect workAreaOf(const wxWindow* window);

// Moves the window the least that brings it whole into the work area of its
// display, its top left corner first when it is larger. A window that grew
// after it was placed (a refit to longer texts) would otherwise hang over the
// screen's edge with its buttons out of reach. Nothing moves under Wayland,
// where the compositor places windows.
void keepWithinWorkArea(wxTopLevelWindow* window);

// The same, but first the least move that brings the window within its
// owner (the toplevel of its parent), as far as it fits there: a dialog that
// grew after it was centred over the window that opened it would otherwise
// hang past that window's edge. Without an owner, keepWithinWorkArea.
void keepWithinOwner(wxTopLevelWindow* window);

} // namespace WXUtils
