#include "tests/support/gui/ShownDialog.h"

#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace TestSupport
{

int showModalWith(wxDialog& dialog, const std::function<void()>& step, int watchdogMilliseconds)
{
    AllowModalDialogs allowed;
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
        ADD_FAILURE() << "the dialog " << dialog.GetName().utf8_string() << " was not ended";
        dialog.EndModal(-1);
    });
    watchdog.StartOnce(watchdogMilliseconds);
    dialog.CallAfter([step] {
        // The window must be mapped before the pointer can reach it.
        runEventLoopFor(150);
        step();
    });
    wxWakeUpIdle();
    const int answer = dialog.ShowModal();
    watchdog.Stop();
    return answer;
}

void movePointerTo(int screenX, int screenY)
{
    wxUIActionSimulator simulator;
    simulator.MouseMove(screenX, screenY);
    runEventLoopFor(50);
}

void movePointerTo(wxWindow* window)
{
    ASSERT_NE(window, nullptr);
    const wxRect rect = window->GetScreenRect();
    movePointerTo(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

void clickOn(wxWindow* window)
{
    movePointerTo(window);
    wxUIActionSimulator simulator;
    simulator.MouseClick();
}

} // namespace TestSupport
