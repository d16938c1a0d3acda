#include "tests/support/gui/ShownDialog.h"

#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace TestSupport
{

namespace
{

GtkWidget* toplevelWidget(wxWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    return widget ? gtk_widget_get_toplevel(widget) : nullptr;
}

GdkWindow* toplevelWindow(wxWindow* window)
{
    GtkWidget* top = toplevelWidget(window);
    return top ? gtk_widget_get_window(top) : nullptr;
}

// Where the display delivers a press for the window: GTK's allocation of it,
// placed at the X server's origin of its toplevel.
wxRect displayedRect(wxWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    GtkWidget* top = toplevelWidget(window);
    GdkWindow* topWindow = toplevelWindow(window);
    int x = 0, y = 0, originX = 0, originY = 0;
    if (!topWindow || !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y))
        return {};
    gdk_window_get_origin(topWindow, &originX, &originY);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return {originX + x, originY + y, allocation.width, allocation.height};
}

// The size the X server gives the window's toplevel, asked of the server:
// wx and GTK lay the children out for a new size only once it has been
// granted.
wxSize grantedTopSize(wxWindow* window)
{
    GdkWindow* topWindow = toplevelWindow(window);
    if (!topWindow || !GDK_IS_X11_WINDOW(topWindow))
        return {};
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(GDK_WINDOW_XDISPLAY(topWindow), GDK_WINDOW_XID(topWindow), &root, &x, &y, &width, &height,
                      &border, &depth))
        return {};
    return {static_cast<int>(width), static_cast<int>(height)};
}

// The size GTK has laid the window's toplevel out for: it follows a granted
// size only in the next frame's layout, which waits on a timer that leaves no
// event pending meanwhile.
wxSize laidOutTopSize(wxWindow* window)
{
    GtkWidget* top = toplevelWidget(window);
    if (!top)
        return {};
    GtkAllocation allocation;
    gtk_widget_get_allocation(top, &allocation);
    return {allocation.width, allocation.height};
}

} // namespace

void waitUntilPlaced(wxWindow* window)
{
    ASSERT_NE(window, nullptr);
    wxWindow* top = wxGetTopLevelParent(window);
    ASSERT_NE(top, nullptr);
    // A relayout (new texts, a refitted dialog) takes steps: the new size is
    // asked of the X server, granted with an event, and only then are the
    // children moved, on both sides. Placed means all of that is done: no
    // event waiting, the size wx asked for granted and laid out, and the
    // window where wx put it, twice in a row.
    wxRect previous;
    int agreeing = 0;
    const bool placed = runEventLoopUntil(
        [&] {
            gdk_display_sync(gdk_display_get_default());
            const wxRect shown = displayedRect(window);
            const bool quiet = !gtk_events_pending() && !wxTheApp->HasPendingEvents();
            const wxSize granted = grantedTopSize(window);
            const bool settled = quiet && granted == top->GetSize() && laidOutTopSize(window) == granted &&
                                 shown == window->GetScreenRect() && shown == previous;
            agreeing = settled ? agreeing + 1 : 0;
            previous = shown;
            return agreeing >= 2;
        },
        10000);
    ASSERT_TRUE(placed) << "the display never showed " << window->GetName().utf8_string() << " where wx laid it out";
}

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
    waitUntilPlaced(window);
    const wxRect rect = window->GetScreenRect();
    const wxPoint middle(rect.x + rect.width / 2, rect.y + rect.height / 2);
    // The server holds the pointer on the screen: a window past its edge
    // would have the click land on whatever lies at the edge.
    ASSERT_NE(wxDisplay::GetFromPoint(middle), wxNOT_FOUND)
        << window->GetName().utf8_string() << " lies off the screen, its middle at " << middle.x << "," << middle.y;
    movePointerTo(middle.x, middle.y);
}

void deliverInput()
{
    gdk_display_sync(gdk_display_get_default());
    wxYield();
}

void clickAt(int screenX, int screenY)
{
    movePointerTo(screenX, screenY);
    wxUIActionSimulator simulator;
    simulator.MouseClick();
}

void clickInto(wxWindow& window, const wxPoint& inWindow)
{
    // Press and release reach the window in order: once the release has, the
    // whole click is handled, however long the load held it back.
    int releases = 0;
    const auto released = [&releases](wxMouseEvent& event) {
        ++releases;
        event.Skip();
    };
    window.Bind(wxEVT_LEFT_UP, released);
    const wxPoint screen = window.ClientToScreen(inWindow);
    clickAt(screen.x, screen.y);
    deliverInput();
    EXPECT_TRUE(runEventLoopUntil([&releases] { return releases > 0; }, 30000))
        << "the click never reached " << window.GetName().utf8_string();
    window.Unbind(wxEVT_LEFT_UP, released);
}

void clickOn(wxWindow* window)
{
    // A window that never showed where wx put it gets no click: it would land
    // on whatever lies there.
    ASSERT_NO_FATAL_FAILURE(movePointerTo(window));
    wxUIActionSimulator simulator;
    simulator.MouseClick();
}

void closeFromTitleBar(wxWindow* window)
{
    GtkWidget* top = toplevelWidget(window);
    ASSERT_TRUE(top != nullptr && GTK_IS_WINDOW(top)) << "no toplevel to close";
    // Without a window manager there is no close box to click: GTK sends
    // the same delete request that the box's click would bring.
    gtk_window_close(GTK_WINDOW(top));
}

} // namespace TestSupport
