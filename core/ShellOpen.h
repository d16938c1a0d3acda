#pragma once

#include <string>

namespace Utils
{

// Opens a document or an address with the desktop's handler for it
// (xdg-open), starting in `directory` (ours when empty). Waits a moment
// (under two seconds) for the handler: false when it cannot be started or
// ends at once with an error, true when it succeeds or still runs then; what
// it later does with the target is not reported. The environment variable
// KIVAPX_OPENER names another opener program (tests, unusual desktops).
//
// A program running as root through sudo or pkexec starts the handler as the
// user who asked for it, in that user's session (runtime folder, session
// bus, X authority, home), so that the browser neither runs as root nor
// writes root-owned files into that user's home.
bool shellOpen(const std::string& target, const std::string& directory);
bool shellOpen(const std::wstring& target, const std::wstring& directory);

// True when we are root for no other user and the desktop's opener is used:
// it starts, but the browsers it hands the target to refuse to run as root,
// so the user may see nothing. An opener named by KIVAPX_OPENER is trusted
// to cope.
bool openerMayRefuseUs();

} // namespace Utils
