#include "core/TextFields.h"

#include <cstring>

namespace Utils
{

namespace
{

template <class Text>
Text linesToHtml(const Text& text)
{
    Text out;
    out.reserve(text.size());
    for (auto c : text)
    {
        if (c == '\r')
            continue;
        if (c == '\n')
        {
            for (const char* p = "<BR>"; *p; ++p)
                out += static_cast<typename Text::value_type>(*p);
        }
        else
            out += c;
    }
    return out;
}

} // namespace

std::string newlinesToHtml(const std::string& text)
{
    return linesToHtml(text);
}

std::wstring newlinesToHtml(const std::wstring& text)
{
    return linesToHtml(text);
}

std::string fixedFieldText(const void* base, size_t start, size_t limit)
{
    if (start >= limit)
        return std::string();
    const char* first = static_cast<const char*>(base) + start;
    const void* nul = std::memchr(first, 0, limit - start);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - first) : limit - start;
    return std::string(first, length);
}

std::u16string fixedFieldText(const char16_t* base, size_t start, size_t limit)
{
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(base);
    for (size_t at = start; at < limit && limit - at >= sizeof(char16_t); at += sizeof(char16_t))
    {
        char16_t unit;
        std::memcpy(&unit, bytes + at, sizeof unit); // the offsets need not be aligned
        if (unit == 0)
            break;
        out += unit;
    }
    return out;
}

bool isCleanTextField(const void* bytes, size_t count, bool anyPadding)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    size_t i = 0;
    for (; i < count && data[i] != 0; ++i)
        if (data[i] < 0x20 || data[i] > 0x7F)
            return false;
    if (i == count)
        return true;
    // data[i] is the first NUL
    if (!anyPadding)
        return isAllZero(data + i, count - i);
    return i + 1 == count || allBytesEqual(data + i + 1, count - i - 1, data[i + 1]);
}

bool allBytesEqual(const void* bytes, size_t count, uint8_t value)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        if (data[i] != value)
            return false;
    return true;
}

bool isAllZero(const void* bytes, size_t count)
{
    return allBytesEqual(bytes, count, 0);
}

} // namespace Utils
