#pragma once

#include <cstdint>
#include <string>

class ObjectDescriber;

namespace Translation
{

// What identifies one language: its id (ll or ll/cc), codes and names, and
// the translation that supplies the strings it lacks.
struct TranslationInfo
{
    std::string ID;
    std::string ISOLanguageID;
    std::string ISOCountryID;
    std::string EnglishLanguageName;
    std::string EnglishCountryName;
    std::string LocalLanguageName;
    std::string LocalCountryName;
    std::string ParentID;
    int32_t WindowsLocaleID = 0;

    // The two local names are left out.
    void describe(ObjectDescriber& d) const;
};

} // namespace Translation
