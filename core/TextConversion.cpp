#include "core/TextConversion.h"

#include "core/UtfConversion.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace Utils
{

namespace
{

// One lenient bounded conversion into a buffer sized once from the input, so
// that it cannot run out of room.
template <class Out, class In>
Out convertSized(EConvertStatus (*convert)(const In*&, const In*, typename Out::value_type*&,
                                           typename Out::value_type*, bool),
                 const In* data, std::size_t count, std::size_t capacity)
{
    Out out(capacity, typename Out::value_type());
    const In* source = data;
    auto* target = out.data();
    convert(source, data + count, target, out.data() + out.size(), true);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

template <class String>
std::size_t lengthToFirstNul(const String& text)
{
    const std::size_t nul = text.find(typename String::value_type());
    return nul == String::npos ? text.size() : nul;
}

template <class String>
void cutAtFirstNul(String& text)
{
    text.resize(lengthToFirstNul(text));
}

// Up to 3 bytes per UTF-16 unit (a pair gives 4 for 2), 4 per code point.
constexpr std::size_t maxUtf8PerUtf16 = 3;
constexpr std::size_t maxUtf8PerUtf32 = 4;

// Strict conversion to UTF-8 through a small buffer, to learn only the result.
template <class In>
bool convertsStrictly(EConvertStatus (*convert)(const In*&, const In*, char*&, char*, bool),
                      const In* data, std::size_t count)
{
    char buffer[256];
    const In* source = data;
    EConvertStatus status;
    do
    {
        char* target = buffer;
        status = convert(source, data + count, target, buffer + sizeof buffer, false);
    } while (status == csTargetExhausted);
    return status == csOK;
}

// Every unit is a code point: at most 0x10FFFF and no surrogate. A negative
// wchar_t counts as a value far above the last one.
template <class String>
bool allCodePoints(const String& text)
{
    for (const auto unit : text)
    {
        const auto value = static_cast<char32_t>(unit);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace

std::u16string toUtf16(const std::string& text)
{
    return convertSized<std::u16string>(convertUtf8ToUtf16, text.data(), text.size(), text.size());
}

std::u16string toUtf16(const char* text)
{
    if (!text)
        return {};
    const std::size_t length = std::strlen(text);
    return convertSized<std::u16string>(convertUtf8ToUtf16, text, length, length);
}

std::wstring toWide(const std::string& text)
{
    return convertSized<std::wstring>(convertUtf8ToUtf32, text.data(), text.size(), text.size());
}

std::wstring toWide(const char* text)
{
    if (!text)
        return {};
    const std::size_t length = std::strlen(text);
    return convertSized<std::wstring>(convertUtf8ToUtf32, text, length, length);
}

std::string toUtf8(const std::u16string& text)
{
    return convertSized<std::string>(convertUtf16ToUtf8, text.data(), text.size(),
                                     maxUtf8PerUtf16 * text.size());
}

std::string toUtf8(const std::u32string& text)
{
    return convertSized<std::string>(convertUtf32ToUtf8, text.data(), text.size(),
                                     maxUtf8PerUtf32 * text.size());
}

std::string toUtf8(const std::wstring& text)
{
    return convertSized<std::string>(convertUtf32ToUtf8, text.data(), text.size(),
                                     maxUtf8PerUtf32 * text.size());
}

std::string toUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    const std::size_t length = std::wcslen(text);
    return convertSized<std::string>(convertUtf32ToUtf8, text, length, maxUtf8PerUtf32 * length);
}

std::string toUtf8Growing(const std::wstring& text)
{
    std::string out;
    const wchar_t* source = text.data();
    appendUtf32ToUtf8(source, source + lengthToFirstNul(text), out, true);
    return out;
}

std::string toUtf8Growing(const std::u16string& text)
{
    std::string out;
    const char16_t* source = text.data();
    appendUtf16ToUtf8(source, source + text.size(), out, true);
    return out;
}

std::string toUtf8Growing(const std::u32string& text)
{
    std::string out;
    const char32_t* source = text.data();
    appendUtf32ToUtf8(source, source + text.size(), out, true);
    return out;
}

std::u16string toUtf16Growing(const std::string& text)
{
    std::u16string out = toUtf16String(text);
    cutAtFirstNul(out);
    return out;
}

std::u16string toUtf16Growing(const std::u32string& text)
{
    std::u16string out = toUtf16String(text);
    cutAtFirstNul(out);
    return out;
}

std::u16string toUtf16Growing(const std::wstring& text)
{
    std::u16string out;
    const wchar_t* source = text.data();
    appendUtf32ToUtf16(source, source + text.size(), out, true);
    cutAtFirstNul(out);
    return out;
}

std::u16string toUtf16String(const std::string& text)
{
    std::u16string out;
    const char* source = text.data();
    appendUtf8ToUtf16(source, source + text.size(), out, true);
    return out;
}

// Directly, not through UTF-8: a surrogate value then becomes U+FFFD instead
// of cutting the rest of the text.
std::u16string toUtf16String(const std::u32string& text)
{
    std::u16string out;
    const char32_t* source = text.data();
    appendUtf32ToUtf16(source, source + text.size(), out, true);
    return out;
}

std::u32string toUtf32String(const std::string& text)
{
    std::u32string out;
    const char* source = text.data();
    appendUtf8ToUtf32(source, source + text.size(), out, true);
    return out;
}

// Directly, not through UTF-8: a lone surrogate is kept as its value instead
// of cutting the rest of the text.
std::u32string toUtf32String(const std::u16string& text)
{
    std::u32string out;
    const char16_t* source = text.data();
    appendUtf16ToUtf32(source, source + text.size(), out, true);
    return out;
}

std::u32string toUtf32String(const std::wstring& text)
{
    const std::size_t length = lengthToFirstNul(text);
    std::u32string out(length, U'\0');
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char32_t>(text[i]);
    return out;
}

bool isLegalUtf8Start(const std::string& text)
{
    // Convert at most one character: it was legal when it was written.
    char32_t first;
    const char* source = text.data();
    char32_t* target = &first;
    convertUtf8ToUtf32(source, source + text.size(), target, &first + 1, false);
    return target != &first;
}

bool isValidUtf16(const std::u16string& text)
{
    return convertsStrictly(convertUtf16ToUtf8, text.data(), text.size());
}

bool isValidUtf32(const std::u32string& text)
{
    return allCodePoints(text);
}

bool isValidUtf32(const std::wstring& text)
{
    return allCodePoints(text);
}

void localeToWide(const std::string& text, std::wstring& out)
{
    // Never more wide characters than bytes.
    std::wstring buffer(text.size() + 1, L'\0');
    const char* source = text.c_str();
    std::mbstate_t state{};
    const std::size_t count = std::mbsrtowcs(buffer.data(), &source, buffer.size(), &state);
    if (count == static_cast<std::size_t>(-1) || count == 0)
    {
        out.clear();
        return;
    }
    buffer.resize(count);
    out = std::move(buffer);
}

void wideToLocale(const std::wstring& text, std::string& out)
{
    // Room for the longest multibyte form of every character, so that the
    // conversion never stops short.
    std::string buffer(MB_CUR_MAX * text.size() + 1, '\0');
    const wchar_t* source = text.c_str();
    std::mbstate_t state{};
    const std::size_t count = std::wcsrtombs(buffer.data(), &source, buffer.size(), &state);
    if (count == static_cast<std::size_t>(-1) || count == 0)
    {
        out.clear();
        return;
    }
    buffer.resize(count);
    out = std::move(buffer);
}

} // namespace Utils
