#include "translation/SystemLanguage.h"

namespace Translation
{

namespace
{

// "German (Germany)" names the locale; the language alone is "German".
std::string withoutQualifier(const std::string& name)
{
    return name.substr(0, name.find(" ("));
}

} // namespace

SystemLanguage::SystemLanguage(const std::string& isoLanguageID, const std::string& englishName,
                               const std::string& localName)
    : ID(isoLanguageID), ISOLanguageID(isoLanguageID), EnglishLanguageName(withoutQualifier(englishName)),
      LocalLanguageName(withoutQualifier(localName))
{
}

} // namespace Translation
