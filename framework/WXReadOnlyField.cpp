#include "framework/WXReadOnlyField.h"

#include <wx/textctrl.h>

#include <gtk/gtk.h>

namespace WXUtils
{

void showReadOnly(wxTextCtrl& field)
{
    field.SetEditable(false);
    if (wxWindow* parent = field.GetParent())
        field.SetBackgroundColour(parent->GetBackgroundColour());
    // wx's own Tab handling asks the field; GTK's click and its own focus
    // chain ask the widget.
    field.DisableFocusFromKeyboard();
    if (GtkWidget* widget = field.GetHandle())
        gtk_widget_set_can_focus(widget, FALSE);
}

} // namespace WXUtils
