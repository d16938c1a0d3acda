#include "core/CaseMapping.h"
#include "core/CaseTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Utils;

namespace
{

const char* const unicodeDataDir = "/usr/share/unicode";

struct Table
{
    const char* name;
    const CasePair* pairs;
    std::size_t size;
};

const Table tables[] = {
    {"lower", lowerCaseTable, lowerCaseTableSize},
    {"upper", upperCaseTable, upperCaseTableSize},
};

std::string hex(char32_t cp)
{
    std::ostringstream out;
    out << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(cp);
    return out.str();
}

// Each table is sorted with every code point once, never maps a character to
// itself, and is stable: what it maps to has no mapping of its own.
TEST(CaseTable, IsSortedUniqueAndStable)
{
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.name);
        ASSERT_GT(t.size, 900u);
        std::map<char32_t, char32_t> byCode;
        for (std::size_t i = 0; i < t.size; ++i)
        {
            if (i > 0)
            {
                EXPECT_LT(t.pairs[i - 1].from, t.pairs[i].from) << "at " << hex(t.pairs[i].from);
            }
            EXPECT_NE(t.pairs[i].from, t.pairs[i].to) << hex(t.pairs[i].from);
            byCode[t.pairs[i].from] = t.pairs[i].to;
        }
        for (const auto& [from, to] : byCode)
            EXPECT_EQ(byCode.count(to), 0u) << hex(from) << " maps to " << hex(to) << ", which maps on";
    }
}

// Versions as (major, minor) of DerivedAge.txt, by code point.
std::map<char32_t, std::pair<int, int>> readAges(std::ifstream& in)
{
    std::map<char32_t, std::pair<int, int>> ages;
    std::string line;
    while (std::getline(in, line))
    {
        line = line.substr(0, line.find('#'));
        const auto semicolon = line.find(';');
        if (semicolon == std::string::npos)
            continue;
        const std::string range = line.substr(0, semicolon);
        const auto dots = range.find("..");
        const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        const auto last = dots == std::string::npos
                              ? first
                              : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        int major = 0, minor = 0;
        std::sscanf(line.c_str() + semicolon + 1, " %d.%d", &major, &minor);
        for (char32_t cp = first; cp <= last; ++cp)
            ages[cp] = {major, minor};
    }
    return ages;
}

// The repertoire is that of Unicode 5.1: no character added later appears on
// either side of a pair.
TEST(CaseTable, HoldsOnlyCharactersOfUnicode51)
{
    std::ifstream in(std::string(unicodeDataDir) + "/DerivedAge.txt");
    if (!in)
        GTEST_SKIP() << "no DerivedAge.txt in " << unicodeDataDir << " (package unicode-data)";
    const auto ages = readAges(in);
    ASSERT_GT(ages.size(), 100000u);
    const std::pair<int, int> newest(5, 1);
    for (const auto& t : tables)
        for (std::size_t i = 0; i < t.size; ++i)
            for (char32_t cp : {t.pairs[i].from, t.pairs[i].to})
            {
                const auto age = ages.find(cp);
                ASSERT_NE(age, ages.end()) << t.name << ": " << hex(cp) << " is unassigned";
                EXPECT_LE(age->second, newest) << t.name << ": " << hex(cp) << " came with " << age->second.first
                                               << "." << age->second.second;
            }
}

// Every pair is a simple case mapping of the character database, not a case
// folding (which would map U+00DF to "s" or U+0130 to a combining dot).
TEST(CaseTable, PairsAreSimpleCaseMappings)
{
    std::ifstream in(std::string(unicodeDataDir) + "/UnicodeData.txt");
    if (!in)
        GTEST_SKIP() << "no UnicodeData.txt in " << unicodeDataDir << " (package unicode-data)";
    std::map<char32_t, char32_t> upper, lower;
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ';');)
            fields.push_back(field);
        fields.resize(15);
        const auto cp = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
        if (!fields[12].empty())
            upper[cp] = static_cast<char32_t>(std::stoul(fields[12], nullptr, 16));
        if (!fields[13].empty())
            lower[cp] = static_cast<char32_t>(std::stoul(fields[13], nullptr, 16));
    }
    const struct
    {
        const Table& table;
        const std::map<char32_t, char32_t>& mapping;
    } checks[] = {{tables[0], lower}, {tables[1], upper}};
    for (const auto& c : checks)
        for (std::size_t i = 0; i < c.table.size; ++i)
        {
            const auto found = c.mapping.find(c.table.pairs[i].from);
            ASSERT_NE(found, c.mapping.end()) << c.table.name << ": " << hex(c.table.pairs[i].from) << " has no mapping";
            EXPECT_EQ(found->second, c.table.pairs[i].to) << c.table.name << ": " << hex(c.table.pairs[i].from);
        }
}

struct Mapping
{
    const char* name;
    std::u32string text;
    std::u32string lower;
    std::u32string upper;
};

// Per code point on wide text and UTF-8.
const Mapping mappings[] = {
    {"ASCII", U"Hello, World 42!", U"hello, world 42!", U"HELLO, WORLD 42!"},
    {"Latin-1", U"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00C9", U"\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E9",
     U"\u00C4\u00D6\u00DC\u00C4\u00D6\u00DC\u00C9"},
    {"y with diaeresis leaves Latin-1", U"\u00FF\u0178", U"\u00FF\u00FF", U"\u0178\u0178"},
    {"sharp s has no single upper case", U"stra\u00DFe", U"stra\u00DFe", U"STRA\u00DFE"},
    {"capital sharp s", U"\u1E9E", U"\u00DF", U"\u1E9E"},
    {"dotted capital I", U"\u0130", U"i", U"\u0130"},
    {"dotless small i", U"\u0131", U"\u0131", U"I"},
    {"micro sign", U"\u00B5", U"\u00B5", U"\u039C"},
    {"small iota", U"\u03B9", U"\u03B9", U"\u0399"},
    {"ypogegrammeni", U"\u0345", U"\u0345", U"\u0399"},
    {"long s", U"\u017F", U"\u017F", U"S"},
    {"Kelvin sign", U"\u212A", U"k", U"\u212A"},
    {"k", U"k", U"k", U"K"},
    {"Ohm and Angstrom signs", U"\u2126\u212B", U"\u03C9\u00E5", U"\u2126\u212B"},
    {"final sigma", U"\u03A3\u03C3\u03C2", U"\u03C3\u03C3\u03C2", U"\u03A3\u03A3\u03A3"},
    {"title-case digraph", U"\u01C5", U"\u01C6", U"\u01C4"},
    {"Cyrillic", U"\u041F\u0440\u0438\u0432\u0435\u0442", U"\u043F\u0440\u0438\u0432\u0435\u0442",
     U"\u041F\u0420\u0418\u0412\u0415\u0422"},
    {"Deseret beyond U+FFFF", U"\U00010400\U00010428", U"\U00010428\U00010428", U"\U00010400\U00010400"},
    {"partners added after 5.1", U"\u0265\uA78D\u13A0", U"\u0265\uA78D\u13A0", U"\u0265\uA78D\u13A0"},
    {"no case", U"\u4E2D\u0301 1", U"\u4E2D\u0301 1", U"\u4E2D\u0301 1"},
};

std::wstring wide(const std::u32string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t cp : text)
    {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
            out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        else if (cp < 0x10000)
            out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return out;
}

TEST(CaseMapping, WideAndUtf8MapEveryCodePoint)
{
    for (const auto& m : mappings)
    {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(toLower(wide(m.text)), wide(m.lower));
        EXPECT_EQ(toUpper(wide(m.text)), wide(m.upper));
        EXPECT_EQ(toLowerUtf8(utf8(m.text)), utf8(m.lower));
        EXPECT_EQ(toUpperUtf8(utf8(m.text)), utf8(m.upper));
        EXPECT_EQ(isLower(wide(m.text)), m.text == m.lower);
        EXPECT_EQ(isUpper(wide(m.text)), m.text == m.upper);
        EXPECT_EQ(isLowerUtf8(utf8(m.text)), m.text == m.lower);
        EXPECT_EQ(isUpperUtf8(utf8(m.text)), m.text == m.upper);
    }
}

// The UTF-16 forms map unit by unit: the same results inside the BMP, while
// surrogates never match, so characters beyond U+FFFF stay as they are.
TEST(CaseMapping, Utf16MapsEachUnit)
{
    for (const auto& m : mappings)
    {
        SCOPED_TRACE(m.name);
        bool beyondBmp = false;
        std::u16string text, lower, upper;
        for (std::size_t i = 0; i < m.text.size(); ++i)
        {
            beyondBmp = beyondBmp || m.text[i] > 0xFFFF;
            text += static_cast<char16_t>(m.text[i]);
            lower += static_cast<char16_t>(m.lower[i]);
            upper += static_cast<char16_t>(m.upper[i]);
        }
        if (beyondBmp)
            continue;
        EXPECT_EQ(toLower(text), lower);
        EXPECT_EQ(toUpper(text), upper);
        EXPECT_EQ(isLower(text), text == lower);
        EXPECT_EQ(isUpper(text), text == upper);
    }

    const std::u16string deseret = {0xD801, 0xDC00, 0xD801, 0xDC28};
    EXPECT_EQ(toLower(deseret), deseret);
    EXPECT_EQ(toUpper(deseret), deseret);
    const std::u16string loneSurrogates = {0x41, 0xDC00, 0xD800, 0x62};
    EXPECT_EQ(toLower(loneSurrogates), (std::u16string{0x61, 0xDC00, 0xD800, 0x62}));
    EXPECT_EQ(toUpper(loneSurrogates), (std::u16string{0x41, 0xDC00, 0xD800, 0x42}));
}

TEST(CaseMapping, EdgesOfTheInput)
{
    EXPECT_TRUE(isLower(std::wstring()));
    EXPECT_TRUE(isUpper(std::u16string()));
    EXPECT_TRUE(isLowerUtf8(""));
    EXPECT_TRUE(isLower(std::u16string(u"ab")));
    EXPECT_FALSE(isLower(std::u16string(u"A")));
    EXPECT_EQ(toLower(std::wstring(L"A\0B", 3)), std::wstring(L"a\0b", 3));

    // Wide units that are no code point pass unchanged.
    const std::wstring odd = {static_cast<wchar_t>(-1), static_cast<wchar_t>(0x110041), L'A'};
    EXPECT_EQ(toLower(odd), (std::wstring{static_cast<wchar_t>(-1), static_cast<wchar_t>(0x110041), L'a'}));

    // UTF-8 is cut before its first ill-formed sequence, so such a text is
    // never equal to its mapped form.
    EXPECT_EQ(toLowerUtf8("AB\xFF" "CD"), "ab");
    EXPECT_EQ(toUpperUtf8("ab\xC3"), "AB");
    EXPECT_FALSE(isLowerUtf8("ab\xFF"));
    EXPECT_FALSE(isUpperUtf8("AB\xFF"));
}

// The maps are built on first use; several threads may make that first use
// at once and must all see complete maps.
TEST(CaseMapping, FirstUseFromManyThreads)
{
    const std::wstring text = L"\u00C4RGER \u0130STANBUL \u212A STRASSE";
    const std::wstring expected = L"\u00E4rger istanbul k strasse";
    std::vector<std::wstring> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &text] { result = toLower(text); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
