#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Utils
{

// Copy without the leading and trailing characters that occur in the set; an
// empty set leaves the text unchanged. A character array as the set includes
// its terminating NUL, so trim(text, " ") also removes NULs.
std::string trim(const std::string& text, const std::string& set);
std::wstring trim(const std::wstring& text, const std::wstring& set);

template <size_t N>
std::string trim(const std::string& text, const char (&set)[N])
{
    return trim(text, std::string(set, N));
}

template <size_t N>
std::wstring trim(const std::wstring& text, const wchar_t (&set)[N])
{
    return trim(text, std::wstring(set, N));
}

// Without blanks, TABs and NULs at both ends: the padding of fixed-width
// identification texts that drives return.
std::string trimWhitespace(const std::string& text);

// An identity text as a drive sends it (a model, a serial number): it ends
// at its first NUL, and is then trimmed as trimWhitespace does.
std::string driveText(const std::string& text);

// Appends the pieces between separator characters, each trimmed by trimSet,
// empty pieces included ("a,,b" gives a, (empty), b). A text that is empty
// after trimming appends nothing.
void split(const std::string& text, const std::string& separators, const std::string& trimSet,
           std::vector<std::string>& out);
void split(const std::wstring& text, const std::wstring& separators, const std::wstring& trimSet,
           std::vector<std::wstring>& out);

// Appends the items between separators. A quote character opens an item that
// runs to the next quote character and may hold separators; an escape
// character takes the next character literally. Without keepEmpty, runs of
// separators act as one and outer separators are ignored; with it, every
// separator between two items gives an empty item and a trailing separator a
// trailing empty item (a leading one gives none). Returns false when the text
// ends inside a quoted item (the partial item is appended) or right after an
// escape character (the item under way is dropped).
bool tokenize(const std::string& text, const std::string& separators, const std::string& quotes,
              const std::string& escapes, bool keepEmpty, std::vector<std::string>& out);
bool tokenize(const std::wstring& text, const std::wstring& separators, const std::wstring& quotes,
              const std::wstring& escapes, bool keepEmpty, std::vector<std::wstring>& out);

// A-Z to a-z / a-z to A-Z; every other byte unchanged (UTF-8 stays intact).
std::string toLowerAsciiLetters(const std::string& text);
std::string toUpperAscii(const std::string& text);

// Every byte through the C library's tolower / toupper of the current locale.
std::string toLowerAscii(const std::string& text);
std::string toUpperAsciiLocale(const std::string& text);

// Every byte lies in 0x20..0x7F (true for an empty text).
bool isPrintableAscii(const std::string& text);

// Printable ASCII that has no upper-case / lower-case letter.
bool isLowerAscii(const std::string& text);
bool isUpperAscii(const std::string& text);

} // namespace Utils
