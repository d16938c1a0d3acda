#pragma once

#include <wx/icon.h>

#include <string>

namespace WXUtils
{

// The program's icon, "kivapx.png" in the resource folder; the null icon
// when the file is missing or unreadable, without a message.
wxIcon loadProgramIcon(const std::string& resourceFolder);
// The same for the running controller's resource folder, read at the first
// call and kept.
const wxIcon& programIcon();

} // namespace WXUtils
