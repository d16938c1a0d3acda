#pragma once

class wxWindow;

namespace WXUtils
{

// Gives a scrolled window scroll bars that stay drawn and take their room
// while there is something to scroll. GTK's overlay bars show only while the
// pointer moves over the window, so a list cut at its edge would look
// complete. Nothing happens for a window without scroll bars.
void keepScrollbarsVisible(wxWindow& window);

} // namespace WXUtils
