#pragma once

class wxTextCtrl;

namespace WXUtils
{

// Draws a text field that takes no typing as one: on the colour of the window
// behind it, and out of the focus, so that no click or Tab puts a caret into
// it. GTK draws a read-only field like an editable one, white and with a
// caret once clicked, and the user types in vain. Called once the window
// behind it has its final colour.
void showReadOnly(wxTextCtrl& field);

} // namespace WXUtils
