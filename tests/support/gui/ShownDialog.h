#pragma once

#include <functional>

class wxDialog;
class wxWindow;

namespace TestSupport
{

// Shows the dialog modally for real and runs `step` once it is up and mapped
// (the pointer can reach it then); the step ends the dialog, directly or
// through its controls. A watchdog ends a loop that nothing ended, as a
// failure, with -1. The dialog's answer.
int showModalWith(wxDialog& dialog, const std::function<void()>& step, int watchdogMilliseconds = 15000);

// A real click (simulated pointer) in the middle of the window. It is
// delivered once the event loop runs: a click that ends the dialog must be
// the step's last act, since a loop run inside the step would end instead.
void clickOn(wxWindow* window);
// Moves the real pointer to the middle of the window, or to a screen point.
void movePointerTo(wxWindow* window);
void movePointerTo(int screenX, int screenY);

} // namespace TestSupport
