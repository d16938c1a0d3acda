#include "framework/WXScrollbars.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace WXUtils
{

void keepScrollbarsVisible(wxWindow& window)
{
    // A wx window with scroll bars is a GtkScrolledWindow around its area.
    GtkWidget* widget = window.GetHandle();
    if (widget != nullptr && GTK_IS_SCROLLED_WINDOW(widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
}

} // namespace WXUtils
