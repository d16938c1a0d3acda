#pragma once

#include "translation/SystemLanguage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Translation
{

class LocaleSource;

// One language group of the system and its top-level entries: the
// language-only record of every language with several locales in the group
// (under its code) and each locale of a language that has only one there.
class SystemLanguageGroup
{
public:
    SystemLanguageGroup(int32_t groupID, const std::string& name);

    std::string FIDText;
    int32_t FGroupID;
    std::string FName;
    std::map<std::string, SystemLanguage*> FLanguages; // not owned
};

// Every language group of the system with its locales, and a language-only
// record as the parent of the locales of each language that has several in a
// group. Owns every group and record; the maps inside only point.
class SystemLanguageCatalogue
{
public:
    SystemLanguageCatalogue();
    explicit SystemLanguageCatalogue(const LocaleSource& source);
    ~SystemLanguageCatalogue();
    SystemLanguageCatalogue(const SystemLanguageCatalogue&) = delete;
    SystemLanguageCatalogue& operator=(const SystemLanguageCatalogue&) = delete;

    std::vector<SystemLanguageGroup*> FGroups;
    // Per group, each language's record before its locales, in id order.
    std::vector<SystemLanguage*> FRecords;

private:
    void addLocalesOf(SystemLanguageGroup& group, const LocaleSource& source);
};

// The position of the first record with exactly that ID, or -1.
int32_t indexOfSystemLanguage(const std::vector<SystemLanguage*>& records, const std::string& id);

} // namespace Translation
