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
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        held = done();
        // A modal dialog opened meanwhile runs a loop inside this one: this
        // one ends once that has returned.
        if ((held || std::chrono::steady_clock::now() >= end) && loop.IsRunning())
            loop.Exit();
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
