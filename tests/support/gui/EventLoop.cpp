#include "tests/support/gui/EventLoop.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>

namespace TestSupport
{

bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    wxEventLoop loop;
    wxTimer check;
    bool held = done();
    bool ending = false;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The loop ends only once the code running inside it returns (a
        // yield for the display, say), and the timer still ticks there:
        // what was found when the loop was told to end is the answer.
        if (ending)
            return;
        held = done();
        // A modal dialog opened meanwhile runs a loop inside this one: this
        // one ends once that has returned.
        if ((held || std::chrono::steady_clock::now() >= end) && loop.IsRunning())
        {
            ending = true;
            check.Stop();
            loop.Exit();
        }
    });
    if (!held)
    {
        check.Start(5);
        loop.Run();
        check.Stop();
    }
    return held;
}

void runEventLoopFor(int milliseconds)
{
    runEventLoopUntil([] { return false; }, milliseconds);
}

} // namespace TestSupport
