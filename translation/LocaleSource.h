#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Translation
{

// What the language catalogue learns from the system: its language groups,
// the locales of each group and a locale's ids and names. The system's own
// answers come from ICU; tests give canned ones.
class LocaleSource
{
public:
    struct Group
    {
        int32_t FID;
        std::string FName;
    };

    // The texts of a locale, in the order they are asked for.
    enum ELocaleText
    {
        ltISOLanguage,
        ltISOCountry,
        ltEnglishLanguage,
        ltEnglishCountry,
        ltLocalLanguage,
        ltLocalCountry,
        ltCount
    };
    using LocaleTexts = std::array<std::string, ltCount>;

    virtual ~LocaleSource() = default;

    virtual std::vector<Group> groups() const = 0;
    // The group's locale ids in ascending order.
    virtual std::vector<uint32_t> localesOf(int32_t groupID) const = 0;
    // Asks for the texts in order and stops at the first that fails; gives
    // how many were read. Both ids come in ASCII lower case.
    virtual size_t localeTexts(uint32_t lcid, LocaleTexts& texts) const = 0;
};

// The machine's ICU: every group of its own table (the last one, "Other",
// takes the locales no other group's script fits) and the available locales
// that have a country and a locale id of their own.
const LocaleSource& systemLocaleSource();

} // namespace Translation
