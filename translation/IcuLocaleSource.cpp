// Every ICU call of the translation library lives here.
#include "translation/LocaleSource.h"

#include "core/StringUtils.h"
#include "core/TextConversion.h"

#include <unicode/uloc.h>

#include <cstring>
#include <map>
#include <set>

namespace Translation
{

namespace
{

// FID is the number groups() hands out and the key under which FLocales keeps the row's locales,
// so it has to differ from row to row.
struct GroupRow
{
    int32_t FID;
    const char* FName;
    std::vector<std::string> FScripts; // ISO 15924
};

// The groups as the system numbers them, in the order they are listed. A
// locale goes to the first row holding its likely script.
const std::vector<GroupRow>& groupTable()
{
    // The row without scripts has to stay last: groupIndexOf falls back to the last index without
    // looking at what that row holds, so a new group goes in above it.
    static const std::vector<GroupRow> rows = {
        {1, "Latin", {"Latn"}},
        {4, "Greek", {"Grek"}},
        {5, "Cyrillic", {"Cyrl"}},
        {7, "Japanese", {"Jpan"}},
        {8, "Korean", {"Kore"}},
        {9, "Traditional Chinese", {"Hant"}},
        {10, "Simplified Chinese", {"Hans"}},
        {11, "Thai", {"Thai"}},
        {12, "Hebrew", {"Hebr"}},
        {13, "Arabic", {"Arab"}},
        {15, "Indic", {"Deva", "Beng", "Guru", "Gujr", "Orya", "Taml", "Telu", "Knda", "Mlym"}},
        {16, "Georgian", {"Geor"}},
        {17, "Armenian", {"Armn"}},
        {0, "Other", {}},
    };
    return rows;
}

// Counted in the units of the buffer: bytes for askTag, UTF-16 units for askName.
constexpr int32_t capacity = 1024;
constexpr uint32_t posixLocaleID = 0x7F; // ICU's "en_US_POSIX"

// The locale of the id, empty when ICU knows none.
std::string localeOf(uint32_t lcid)
{
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, name, sizeof(name), &status);
    // ICU reports the length without the terminator. A length equal to the buffer size is just a
    // warning to ICU, so the length is compared here as well.
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof(name)))
        return {};
    return std::string(name, static_cast<size_t>(length));
}

using TagQuery = int32_t (*)(const char*, char*, int32_t, UErrorCode*);
using NameQuery = int32_t (*)(const char*, const char*, UChar*, int32_t, UErrorCode*);

// Warnings are answers (ICU names many locales through a fallback); a text
// that does not fit is a failure, never a cut text.
bool askTag(TagQuery query, const std::string& locale, std::string& text)
{
    char buffer[capacity];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = query(locale.c_str(), buffer, capacity, &status);
    // A length equal to the capacity is accepted: the text is taken by its length, so a missing
    // terminator does no harm. A longer one was cut.
    if (U_FAILURE(status) || length < 0 || length > capacity)
        return false;
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}

bool askName(NameQuery query, const std::string& locale, const char* inLocale, std::string& text)
{
    UChar buffer[capacity];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = query(locale.c_str(), inLocale, buffer, capacity, &status);
    if (U_FAILURE(status) || length < 0 || length > capacity)
        return false;
    // UChar is a 16-bit unit holding UTF-16, which is what makes the cast to char16_t possible.
    text = Utils::toUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length)));
    return true;
}

std::string likelyScript(const std::string& locale)
{
    char full[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // Fills in what the id leaves out, so that a script can be read from it: "de_AT" becomes
    // "de_Latn_AT" and "zh_TW" becomes "zh_Hant_TW".
    uloc_addLikelySubtags(locale.c_str(), full, sizeof(full), &status);
    if (U_FAILURE(status))
        return {};
    std::string script;
    return askTag(uloc_getScript, full, script) ? script : std::string();
}

// Locales that stand for a language (root, no country) or for POSIX share
// their id with others ("en_001" is 0x9, "en"): only an id whose own locale
// is a country's is listed.
bool isCountryLocale(const std::string& locale)
{
    std::string country;
    std::string variant;
    return !locale.empty() && locale != "root" && askTag(uloc_getCountry, locale, country) && !country.empty() &&
           askTag(uloc_getVariant, locale, variant) && variant.find("POSIX") == std::string::npos;
}

size_t groupIndexOf(const std::string& locale)
{
    const std::string script = likelyScript(locale);
    const auto& rows = groupTable();
    // Stops before the last row. An empty script, from a failed lookup, matches no row and so ends
    // in the last one too.
    for (size_t row = 0; row + 1 < rows.size(); ++row)
        for (const std::string& own : rows[row].FScripts)
            if (own == script)
                return row;
    return rows.size() - 1;
}

class IcuLocaleSource : public LocaleSource
{
public:
    IcuLocaleSource()
    {
        // Several ICU locales can share one id; the set keeps it once and puts the ids in order.
        std::set<uint32_t> ids;
        for (int32_t index = 0; index < uloc_countAvailable(); ++index)
        {
            // ICU gives 0 for a locale without an id.
            const uint32_t lcid = uloc_getLCID(uloc_getAvailable(index));
            if (lcid != 0 && lcid != posixLocaleID)
                ids.insert(lcid);
        }
        for (const uint32_t lcid : ids) // ascending, so each group's list is too
        {
            // The id is turned back into a name, and that name is judged, not the one it was found
            // under: "en_001" gives 0x9, which comes back as "en", has no country and is dropped.
            const std::string locale = localeOf(lcid);
            if (isCountryLocale(locale))
                FLocales[groupTable()[groupIndexOf(locale)].FID].push_back(lcid);
        }
    }

    std::vector<Group> groups() const override
    {
        std::vector<Group> groups;
        for (const GroupRow& row : groupTable())
            groups.push_back({row.FID, row.FName});
        return groups;
    }

    std::vector<uint32_t> localesOf(int32_t groupID) const override
    {
        // A group without locales has no entry in the map, so it gives an empty list just as an
        // unknown number does.
        const auto found = FLocales.find(groupID);
        return found == FLocales.end() ? std::vector<uint32_t>() : found->second;
    }

    size_t localeTexts(uint32_t lcid, LocaleTexts& texts) const override
    {
        const std::string locale = localeOf(lcid);
        if (locale.empty())
            return 0;
        const char* own = locale.c_str();
        size_t count = 0;
        // Passes the result on and counts successes; after the increment the comparison holds, so
        // the chain below goes on exactly as long as the reads succeed.
        const auto counted = [&count](bool read) { return read && ++count > 0; };
        // The && chain keeps the order of ELocaleText, because the caller takes the count as "the
        // first n texts are valid". If the English language name fails, the result is 2. An empty
        // country is still a successful read.
        counted(askTag(uloc_getLanguage, locale, texts[ltISOLanguage])) &&
            counted(askTag(uloc_getCountry, locale, texts[ltISOCountry])) &&
            counted(askName(uloc_getDisplayLanguage, locale, "en", texts[ltEnglishLanguage])) &&
            counted(askName(uloc_getDisplayCountry, locale, "en", texts[ltEnglishCountry])) &&
            counted(askName(uloc_getDisplayLanguage, locale, own, texts[ltLocalLanguage])) &&
            counted(askName(uloc_getDisplayCountry, locale, own, texts[ltLocalCountry]));
        // ICU writes countries in capitals, "AT"; the ids built from these texts use "at".
        texts[ltISOLanguage] = Utils::toLowerAsciiLetters(texts[ltISOLanguage]);
        texts[ltISOCountry] = Utils::toLowerAsciiLetters(texts[ltISOCountry]);
        return count;
    }

private:
    std::map<int32_t, std::vector<uint32_t>> FLocales;
};

} // namespace

const LocaleSource& systemLocaleSource()
{
    // Built on the first call, so the walk through ICU's locales happens once; the reference stays
    // good until the program's static objects are destroyed.
    static const IcuLocaleSource source;
    return source;
}

} // namespace Translation
