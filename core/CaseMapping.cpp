#include "core/CaseMapping.h"

#include "core/CaseTable.h"
#include "core/TextConversion.h"

#include <unordered_map>

namespace Utils
{

namespace
{

using CaseMap = std::unordered_map<char32_t, char32_t>;

CaseMap buildMap(const CasePair* pairs, std::size_t count)
{
    CaseMap map;
    map.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        map.emplace(pairs[i].from, pairs[i].to);
    return map;
}

// Built on first use; the initialisation of a function-local static is
// thread-safe, and the maps are only read afterwards.
const CaseMap& lowerMap()
{
    static const CaseMap map = buildMap(lowerCaseTable, lowerCaseTableSize);
    return map;
}

const CaseMap& upperMap()
{
    static const CaseMap map = buildMap(upperCaseTable, upperCaseTableSize);
    return map;
}

char32_t mapped(const CaseMap& map, char32_t c)
{
    const auto it = map.find(c);
    return it == map.end() ? c : it->second;
}

std::u16string mapUnits(const std::u16string& text, const CaseMap& map)
{
    std::u16string out(text);
    for (char16_t& unit : out)
    {
        const char32_t to = mapped(map, unit);
        if (to <= 0xFFFF)
            unit = static_cast<char16_t>(to);
    }
    return out;
}

std::wstring mapCodePoints(const std::wstring& text, const CaseMap& map)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(mapped(map, static_cast<char32_t>(c)));
    return out;
}

} // namespace

std::u16string toLower(const std::u16string& text) { return mapUnits(text, lowerMap()); }
std::u16string toUpper(const std::u16string& text) { return mapUnits(text, upperMap()); }
std::wstring toLower(const std::wstring& text) { return mapCodePoints(text, lowerMap()); }
std::wstring toUpper(const std::wstring& text) { return mapCodePoints(text, upperMap()); }

std::string toLowerUtf8(const std::string& text) { return toUtf8(toLower(toWide(text))); }
std::string toUpperUtf8(const std::string& text) { return toUtf8(toUpper(toWide(text))); }

bool isLower(const std::u16string& text) { return text == toLower(text); }
bool isUpper(const std::u16string& text) { return text == toUpper(text); }
bool isLower(const std::wstring& text) { return text == toLower(text); }
bool isUpper(const std::wstring& text) { return text == toUpper(text); }
bool isLowerUtf8(const std::string& text) { return text == toLowerUtf8(text); }
bool isUpperUtf8(const std::string& text) { return text == toUpperUtf8(text); }

} // namespace Utils
