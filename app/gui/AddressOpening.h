#pragma once

#include <string>

class wxWindow;

// Opens an address (a web or mail address, or a path relative to `folder`)
// with the desktop's handler. When that fails, or when the handler may show
// nothing because we run as root for nobody else, the message window gives
// the user the address to open it themselves; a relative one as the full
// path it stands for.
void openAddress(const std::string& address, const std::string& folder, wxWindow* parent);
