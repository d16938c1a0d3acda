#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Translation
{

class LocaleSource;
class SystemLanguageGroup;

// A language, or a locale of one, as the system's catalogue knows it.
class SystemLanguage
{
public:
    // A language-only record: ID and ISOLanguageID are the code; each name
    // is cut before its first " (".
    SystemLanguage(const std::string& isoLanguageID, const std::string& englishName, const std::string& localName);
    // A locale from the system's locale id. The texts are read in field order
    // up to the first that cannot be read; ID ("ll/cc") only when all were.
    explicit SystemLanguage(uint32_t lcid);
    SystemLanguage(uint32_t lcid, const LocaleSource& source);

    // "[de/at] German (Austria) / Deutsch (Österreich)"; a record without a
    // country gives "[de] German / Deutsch".
    std::wstring label() const;

    int32_t FLocaleID = 0;
    std::string ID;
    SystemLanguageGroup* FGroup = nullptr;
    SystemLanguage* FGeneric = nullptr;
    std::map<std::string, SystemLanguage*> FVariants; // not owned
    std::string ISOLanguageID;
    std::string ISOCountryID;
    std::string EnglishLanguageName;
    std::string EnglishCountryName;
    std::string LocalLanguageName;
    std::string LocalCountryName;
    std::string ParentID;
};

} // namespace Translation
