#pragma once

#include <string>

// Text inside the program is UTF-8 in std::string. Wide text (std::wstring,
// what the toolkit takes) holds UTF-32; std::u16string holds UTF-16 and
// std::u32string code points.
//
// The string conversions are lenient and never fail: UTF-8 input is cut
// before its first ill-formed or truncated sequence; a lone UTF-16 surrogate
// becomes its own 3-byte form in UTF-8 (a high surrogate as the last unit is
// dropped); a UTF-32 surrogate value becomes U+FFFD in UTF-16 and its own
// 3-byte form in UTF-8; a value above 0x10FFFF becomes U+FFFD.
namespace Utils
{

// UTF-8 to UTF-16. A null pointer gives an empty text.
std::u16string toUtf16(const std::string& text);
std::u16string toUtf16(const char* text);

// UTF-8 to wide text, for the toolkit. A null pointer gives an empty text.
std::wstring toWide(const std::string& text);
std::wstring toWide(const char* text);

// To UTF-8, the whole text, embedded NULs included. A null pointer gives an
// empty text.
std::string toUtf8(const std::u16string& text);
std::string toUtf8(const std::u32string& text);
std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text);

// To UTF-8; wide text is read up to its first NUL, the others whole.
std::string toUtf8Growing(const std::wstring& text);
std::string toUtf8Growing(const std::u16string& text);
std::string toUtf8Growing(const std::u32string& text);

// To UTF-16, cut at the first NUL unit of the result.
std::u16string toUtf16Growing(const std::string& text);
std::u16string toUtf16Growing(const std::u32string& text);
std::u16string toUtf16Growing(const std::wstring& text);

std::u16string toUtf16String(const std::string& text);
std::u16string toUtf16String(const std::u32string& text);

// Wide text is read up to its first NUL.
std::u32string toUtf32String(const std::string& text);
std::u32string toUtf32String(const std::u16string& text);
std::u32string toUtf32String(const std::wstring& text);

// True when the text begins with one complete, legal UTF-8 sequence; the rest
// is not examined. An empty text gives false.
bool isLegalUtf8Start(const std::string& text);

// True when a strict conversion of the whole text to UTF-8 succeeds.
bool isValidUtf16(const std::u16string& text);
bool isValidUtf32(const std::u32string& text);
bool isValidUtf32(const std::wstring& text);

// Through the C library's multibyte conversion for the current LC_CTYPE
// locale, up to the first NUL. When the C library fails or converts nothing,
// the output is made empty.
void localeToWide(const std::string& text, std::wstring& out);
void wideToLocale(const std::wstring& text, std::string& out);

} // namespace Utils
