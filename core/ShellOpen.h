#pragma once

#include <string>

namespace Utils
{

// Opens a document or an address with the desktop's handler for it
// (xdg-open), starting in `directory` (ours when empty), without waiting for
// the handler. True when the handler was started; what it then does with the
// target is not reported. The environment variable KIVAPX_OPENER names
// another opener program (tests, unusual desktops).
//
// A program running as root through sudo or pkexec starts the handler as the
// user who asked for it, so that the browser neither runs as root nor writes
// root-owned files into that user's home.
bool shellOpen(const std::string& target, const std::string& directory);
bool shellOpen(const std::wstring& target, const std::wstring& directory);

} // namespace Utils
