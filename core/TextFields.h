#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Utils
{

// Every CR removed and every LF turned into "<BR>".
std::string newlinesToHtml(const std::string& text);
std::wstring newlinesToHtml(const std::wstring& text);

// The text of a fixed-size field inside a record: from byte offset start up to
// byte offset limit or the first NUL, whichever comes first; empty when start
// is not below limit. The 16-bit form reads UTF-16 units (offsets still in
// bytes; a unit cut by the limit is not read).
std::string fixedFieldText(const void* base, size_t start, size_t limit);
std::u16string fixedFieldText(const char16_t* base, size_t start, size_t limit);

// A text field as drives fill it: printable bytes up to the first NUL, and
// from there on only zeros, or (anyPadding) after the NUL only copies of the
// byte that follows it. A block without NUL needs only printable bytes.
bool isCleanTextField(const void* bytes, size_t count, bool anyPadding);

// Every byte equals the value / is zero; true for an empty block.
bool allBytesEqual(const void* bytes, size_t count, uint8_t value);
bool isAllZero(const void* bytes, size_t count);

} // namespace Utils
