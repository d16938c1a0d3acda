/*
 * Fills the record of one language or locale and makes its label for display. The locale
 * constructor copies as many texts as the source could read and sets ID when it got the full set,
 * so an empty ID marks a record that is incomplete.
 */
#include "translation/SystemLanguage.h"

#include "core/TextConversion.h"
#include "translation/LocaleSource.h"

namespace Translation
{

namespace
{

// "German (Germany)" names the locale; the language alone is "German".
std::string withoutQualifier(const std::string& name)
{
    // Without a " (" find gives npos, and substr then keeps the whole name.
    return name.substr(0, name.find(" ("));
}

} // namespace

SystemLanguage::SystemLanguage(const std::string& isoLanguageID, const std::string& englishName,
                               const std::string& localName)
    : ID(isoLanguageID), ISOLanguageID(isoLanguageID), EnglishLanguageName(withoutQualifier(englishName)),
      LocalLanguageName(withoutQualifier(localName))
{
}

SystemLanguage::SystemLanguage(uint32_t lcid) : SystemLanguage(lcid, systemLocaleSource())
{
}

SystemLanguage::SystemLanguage(uint32_t lcid, const LocaleSource& source) : FLocaleID(static_cast<int32_t>(lcid))
{
    LocaleSource::LocaleTexts texts;
    const size_t read = source.localeTexts(lcid, texts);
    // Has to follow the order of ELocaleText, since texts are matched to fields by index.
    std::string* const fields[LocaleSource::ltCount] = {&ISOLanguageID,       &ISOCountryID,
                                                        &EnglishLanguageName, &EnglishCountryName,
                                                        &LocalLanguageName,   &LocalCountryName};
    for (size_t field = 0; field < read && field < LocaleSource::ltCount; ++field)
        *fields[field] = texts[field];
    if (read >= LocaleSource::ltCount)
        ID = ISOLanguageID + "/" + ISOCountryID;
}

std::wstring SystemLanguage::label() const
{
    // Put together in UTF-8 and widened once at the end.
    std::string text = "[" + ISOLanguageID;
    if (!ISOCountryID.empty())
        text += "/" + ISOCountryID;
    text += "] " + EnglishLanguageName;
    if (!EnglishCountryName.empty())
        text += " (" + EnglishCountryName + ")";
    text += " / " + LocalLanguageName;
    if (!LocalCountryName.empty())
        text += " (" + LocalCountryName + ")";
    return Utils::toWide(text);
}

} // namespace Translation
