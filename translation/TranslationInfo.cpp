/*
 * Reports a language's id, codes, English names, parent and locale number to an ObjectDescriber,
 * each under its member's name, without changing anything.
 */
#include "translation/TranslationInfo.h"

#include "core/ObjectDescriber.h"

namespace Translation
{

void TranslationInfo::describe(ObjectDescriber& d) const
{
    d.field("ID", ID);
    d.field("ISOLanguageID", ISOLanguageID);
    d.field("ISOCountryID", ISOCountryID);
    d.field("EnglishLanguageName", EnglishLanguageName);
    d.field("EnglishCountryName", EnglishCountryName);
    d.field("ParentID", ParentID);
    d.field("WindowsLocaleID", WindowsLocaleID);
}

} // namespace Translation
