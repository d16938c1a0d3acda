#pragma once

#include <string>

namespace Utils
{

// Wide text is UTF-32 in std::wstring. Lenient: bad input is cut or passed
// through, never reported.
std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text);

} // namespace Utils
