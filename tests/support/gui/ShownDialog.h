#pragma once

#include <functional>

class wxDialog;
class wxPoint;
class wxWindow;

namespace TestSupport
{

// Shows the dialog modally for real and runs `step` once it is up and mapped
// (the pointer can reach it then); the step ends the dialog, directly or
// through its controls. A watchdog ends a loop that nothing ended, as a
// failure, with -1. The dialog's answer.
int showModalWith(wxDialog& dialog, const std::function<void()>& step, int watchdogMilliseconds = 15000);

// Runs the event loop until a relayout of the window has reached the display:
// no event waiting, its toplevel at the size wx asked of the X server and laid
// out for it, and the window where wx put it. Fails after ten seconds.
void waitUntilPlaced(wxWindow* window);

// A real click (simulated pointer) in the middle of the window once it is
// placed. It is delivered once the event loop runs: a click that ends the
// dialog must be the step's last act, since a loop run inside the step would
// end instead.
void clickOn(wxWindow* window);
// A real click at a screen point, once the pointer has been moved there.
void clickAt(int screenX, int screenY);
// A real click at a point of the window's client area, handled: it returns
// once the window has had the release, and fails if that never came.
void clickInto(wxWindow& window, const wxPoint& inWindow);
// Waits until the display has turned the simulated input sent so far into
// events for us, then handles them.
void deliverInput();

// Asks the window's toplevel to close the way a window manager's close box
// does (GTK's delete request, which wx turns into a close event). Handled
// once the event loop runs: like a click, the step's last act.
void closeFromTitleBar(wxWindow* window);

// Moves the real pointer to the middle of the window once it is placed
// (waitUntilPlaced), or to a screen point.
void movePointerTo(wxWindow* window);
void movePointerTo(int screenX, int screenY);

} // namespace TestSupport
