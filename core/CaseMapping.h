#pragma once

#include <string>

// Case mapping by the program's own table of simple (one character to one
// character) mappings, so results do not depend on the locale or the C
// library. Characters without a mapping stay as they are.
namespace Utils
{

// Per UTF-16 unit: surrogates, and so characters beyond U+FFFF, never change.
std::u16string toLower(const std::u16string& text);
std::u16string toUpper(const std::u16string& text);

// Per code point.
std::wstring toLower(const std::wstring& text);
std::wstring toUpper(const std::wstring& text);

// Per code point, through toWide and toUtf8, so the result is cut before the
// first ill-formed UTF-8 sequence.
std::string toLowerUtf8(const std::string& text);
std::string toUpperUtf8(const std::string& text);

// True when the text equals its mapped form; an empty text gives true.
bool isLower(const std::u16string& text);
bool isUpper(const std::u16string& text);
bool isLower(const std::wstring& text);
bool isUpper(const std::wstring& text);
bool isLowerUtf8(const std::string& text);
bool isUpperUtf8(const std::string& text);

} // namespace Utils
