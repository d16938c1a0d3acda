#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Translation
{

class SystemLanguageGroup;

// A language, or a locale of one, as the system's catalogue knows it.
class SystemLanguage
{
public:
    // A language-only record: ID and ISOLanguageID are the code; each name
    // is cut before its first " (".
    SystemLanguage(const std::string& isoLanguageID, const std::string& englishName, const std::string& localName);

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
