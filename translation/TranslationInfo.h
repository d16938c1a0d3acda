#pragma once

#include "platform/XML.h"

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

    // Fills the info from a language file's root element. On false it may
    // be partly filled and is to be discarded.
    bool readFromXML(const XML::Element& element);
    // Makes `element` the root of a language file carrying the info; false,
    // with the element unchanged, when a required text is empty.
    bool writeToXML(XML::Element& element) const;

    // The two local names are left out.
    void describe(ObjectDescriber& d) const;
};

} // namespace Translation
