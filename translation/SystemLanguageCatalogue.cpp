/*
 * Builds the tree of language groups, languages and locales from a LocaleSource. The groups are
 * created first; then the locales of each are gathered by ID and split into runs of one language.
 * A run of several gets a language-only record as parent, while a single locale stands in the
 * group by itself.
 */
#include "translation/SystemLanguageCatalogue.h"

#include "translation/LocaleSource.h"

namespace Translation
{

namespace
{

// The invariant locale names no language.
const char* const invariantLanguage = "iv";

} // namespace

SystemLanguageGroup::SystemLanguageGroup(int32_t groupID, const std::string& name)
    : FIDText(std::to_string(groupID)), FGroupID(groupID), FName(name)
{
}

SystemLanguageCatalogue::SystemLanguageCatalogue() : SystemLanguageCatalogue(systemLocaleSource())
{
}

SystemLanguageCatalogue::SystemLanguageCatalogue(const LocaleSource& source)
{
    for (const LocaleSource::Group& group : source.groups())
        FGroups.push_back(new SystemLanguageGroup(group.FID, group.FName));
    for (SystemLanguageGroup* group : FGroups)
        addLocalesOf(*group, source);
}

SystemLanguageCatalogue::~SystemLanguageCatalogue()
{
    // The maps in groups and records hold plain pointers to these same objects, so nothing is
    // freed through them.
    for (SystemLanguage* record : FRecords)
        delete record;
    for (SystemLanguageGroup* group : FGroups)
        delete group;
}

void SystemLanguageCatalogue::addLocalesOf(SystemLanguageGroup& group, const LocaleSource& source)
{
    // By ID: a later locale of the same ID takes the place of the earlier one.
    std::map<std::string, SystemLanguage*> work;
    for (const uint32_t lcid : source.localesOf(group.FGroupID))
    {
        auto* record = new SystemLanguage(lcid, source);
        if (record->ISOLanguageID == invariantLanguage)
        {
            delete record;
            continue;
        }
        const auto [stored, added] = work.emplace(record->ID, record);
        // emplace leaves an existing entry alone, so the replacement is done by hand and the
        // earlier record freed here; it is not in FRecords yet.
        if (!added)
        {
            delete stored->second;
            stored->second = record;
        }
    }

    for (auto run = work.begin(); run != work.end();)
    {
        SystemLanguage& first = *run->second;
        auto runEnd = std::next(run);
        // The map is sorted by "ll/cc", which puts the locales of a language side by side:
        // "de/at", "de/ch", "de/de".
        while (runEnd != work.end() && runEnd->second->ISOLanguageID == first.ISOLanguageID)
            ++runEnd;
        first.FGroup = &group;
        if (std::next(run) != runEnd)
        {
            // The names come from the first locale of the run, cut before " (" by the constructor.
            auto* language =
                new SystemLanguage(first.ISOLanguageID, first.EnglishLanguageName, first.LocalLanguageName);
            FRecords.push_back(language);
            group.FLanguages[language->ID] = language;
            for (auto locale = run; locale != runEnd; ++locale)
            {
                SystemLanguage& record = *locale->second;
                record.FGroup = &group;
                record.FGeneric = language;
                record.ParentID = language->ID;
                language->FVariants[record.ID] = &record;
            }
        }
        else
            group.FLanguages[first.ID] = &first;
        // Moves run on to runEnd, which is also the step of the outer loop.
        for (; run != runEnd; ++run)
            FRecords.push_back(run->second);
    }
}

// An ID is unique within a group but not across groups: a language written in two scripts, such as
// "zh", can have a record in both. The earlier one is found.
int32_t indexOfSystemLanguage(const std::vector<SystemLanguage*>& records, const std::string& id)
{
    for (size_t index = 0; index < records.size(); ++index)
        if (records[index]->ID == id)
            return static_cast<int32_t>(index);
    return -1;
}

} // namespace Translation
