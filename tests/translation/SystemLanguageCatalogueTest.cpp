/*
 * Checks how a SystemLanguageCatalogue turns the locales of a LocaleSource into groups, languages
 * and country variants. The first tests feed it canned answers, so that order, duplicates and
 * failed queries can be fixed exactly. The later ones share one catalogue built from the machine's
 * ICU and check its scripts, counts and lookups. Records point at each other and at their groups
 * with plain pointers, so they are used only while their catalogue lives. At the end one record is
 * handed to a TranslationManager, which is where catalogue and translations meet.
 */
#include "translation/LocaleSource.h"
#include "translation/SystemLanguageCatalogue.h"
#include "translation/Translation.h"
#include "translation/TranslationInfo.h"
#include "translation/TranslationManager.h"

#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>
#include <unicode/uvernum.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using Translation::LocaleSource;
using Translation::SystemLanguage;
using Translation::SystemLanguageCatalogue;
using Translation::SystemLanguageGroup;

namespace
{

// Answers as written down; a locale's texts end where its list ends, as if
// the next query had failed.
class CannedLocales : public LocaleSource
{
public:
    std::vector<Group> groups() const override { return FGroups; }
    std::vector<uint32_t> localesOf(int32_t groupID) const override
    {
        const auto found = FLocales.find(groupID);
        return found == FLocales.end() ? std::vector<uint32_t>() : found->second;
    }
    // The return value is the number of texts that could be read, and 0 stands for an unknown
    // locale. Only that many entries are written; the caller must not take the rest as answers.
    size_t localeTexts(uint32_t lcid, LocaleTexts& texts) const override
    {
        const auto found = FTexts.find(lcid);
        if (found == FTexts.end())
            return 0;
        for (size_t i = 0; i < found->second.size(); ++i)
            texts[i] = found->second[i];
        return found->second.size();
    }

    std::vector<Group> FGroups;
    std::map<int32_t, std::vector<uint32_t>> FLocales;
    // The texts per locale in query order: language id, country id, English language and country
    // name, then the same two names in the locale's own language.
    std::map<uint32_t, std::vector<std::string>> FTexts;
};

// Lists the ids in record order, so that a comparison checks the order as well as the content.
std::vector<std::string> idsOf(const std::vector<SystemLanguage*>& records)
{
    std::vector<std::string> ids;
    for (const SystemLanguage* record : records)
        ids.push_back(record->ID);
    return ids;
}

template <class Map>
std::vector<std::string> keysOf(const Map& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

// Latin: three German locales (given out of order), Dutch once, the invariant
// locale, and a second record of de/ch that takes the first one's place.
// Other: Amharic, and a locale whose country names cannot be read.
CannedLocales cannedMachine()
{
    CannedLocales canned;
    // The group numbered 1 stands before 0 on purpose: the catalogue keeps the source's order and
    // does not sort by number.
    canned.FGroups = {{1, "Latin"}, {0, "Other"}};
    // 0x0807 and 0x1807 both carry the id "de/ch" and differ in their local country name, which
    // tells later which one was kept.
    canned.FLocales[1] = {0x0407, 0x0C07, 0x0807, 0x0413, 0x007F, 0x1807};
    canned.FLocales[0] = {0x045E, 0x0999};
    canned.FTexts[0x0407] = {"de", "de", "German (Germany)", "Germany", "Deutsch (Deutschland)", "Deutschland"};
    canned.FTexts[0x0C07] = {"de", "at", "German (Austria)", "Austria", "Deutsch (Österreich)", "Österreich"};
    canned.FTexts[0x0807] = {"de", "ch", "German", "Switzerland", "Deutsch", "Schweiz (old)"};
    canned.FTexts[0x1807] = {"de", "ch", "German", "Switzerland", "Deutsch", "Schweiz"};
    canned.FTexts[0x0413] = {"nl", "nl", "Dutch", "Netherlands", "Nederlands", "Nederland"};
    canned.FTexts[0x007F] = {"iv", "", "Invariant Language", "", "Invariant Language", ""};
    canned.FTexts[0x045E] = {"am", "et", "Amharic", "Ethiopia", "አማርኛ", "ኢትዮጵያ"};
    // Three of six texts, so reading stops before the English country name.
    canned.FTexts[0x0999] = {"xx", "yy", "Unreadable"};
    return canned;
}

TEST(SystemLanguageCatalogue, GroupsLocalesUnderTheirLanguage)
{
    const CannedLocales canned = cannedMachine();
    const SystemLanguageCatalogue catalogue(canned);

    ASSERT_EQ(catalogue.FGroups.size(), 2u);
    const SystemLanguageGroup& latin = *catalogue.FGroups[0];
    EXPECT_EQ(latin.FIDText, "1");
    EXPECT_EQ(latin.FGroupID, 1);
    EXPECT_EQ(latin.FName, "Latin");
    EXPECT_EQ(catalogue.FGroups[1]->FIDText, "0");
    // Records run group by group and by id within a group. Latin has six locales; the invariant
    // one is left out, the two "de/ch" become one and a record "de" is added for the language,
    // which makes five. Other adds two, and its empty id sorts before "am/et".
    EXPECT_EQ(idsOf(catalogue.FRecords), (std::vector<std::string>{"de", "de/at", "de/ch", "de/de", "nl/nl", "",
                                                                   "am/et"}));
    EXPECT_EQ(Translation::indexOfSystemLanguage(catalogue.FRecords, "iv"), -1);

    // Several countries share a language entry "de" that holds them as variants, while a language
    // with one country stands in the group under its full id.
    EXPECT_EQ(keysOf(latin.FLanguages), (std::vector<std::string>{"de", "nl/nl"}));
    const SystemLanguage& german = *catalogue.FRecords[0];
    EXPECT_EQ(latin.FLanguages.at("de"), &german);
    EXPECT_EQ(german.ISOLanguageID, "de");
    EXPECT_EQ(german.EnglishLanguageName, "German") << "the name is cut before \" (\"";
    EXPECT_EQ(german.LocalLanguageName, "Deutsch");
    // The added language record stands for no locale of its own, hence the id 0. It has no group
    // pointer either, although the group lists it; the way from record to group exists only for
    // real locales.
    EXPECT_EQ(german.FLocaleID, 0);
    EXPECT_EQ(german.FGroup, nullptr);
    EXPECT_EQ(german.FGeneric, nullptr);
    EXPECT_EQ(german.ParentID, "");
    EXPECT_EQ(german.label(), L"[de] German / Deutsch");
    EXPECT_EQ(keysOf(german.FVariants), (std::vector<std::string>{"de/at", "de/ch", "de/de"}));
    for (const auto& [id, variant] : german.FVariants)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(variant->FGroup, &latin);
        EXPECT_EQ(variant->FGeneric, &german);
        EXPECT_EQ(variant->ParentID, "de");
    }
    // The later locale of one ID wins.
    EXPECT_EQ(german.FVariants.at("de/ch")->FLocaleID, 0x1807);
    EXPECT_EQ(german.FVariants.at("de/ch")->LocalCountryName, "Schweiz");

    const SystemLanguage& dutch = *catalogue.FRecords[4];
    // A lone locale points at its group directly and has no language record above it, so its
    // ParentID stays empty despite the country.
    EXPECT_EQ(dutch.FGroup, &latin);
    EXPECT_EQ(dutch.FGeneric, nullptr);
    EXPECT_EQ(dutch.ParentID, "");
    EXPECT_EQ(dutch.label(), L"[nl/nl] Dutch (Netherlands) / Nederlands (Nederland)");

    // Read up to the failing query: those fields, no ID.
    const SystemLanguage& unreadable = *catalogue.FRecords[5];
    EXPECT_EQ(unreadable.FLocaleID, 0x0999);
    EXPECT_EQ(unreadable.ISOLanguageID, "xx");
    EXPECT_EQ(unreadable.ISOCountryID, "yy");
    EXPECT_EQ(unreadable.EnglishLanguageName, "Unreadable");
    EXPECT_EQ(unreadable.EnglishCountryName, "");
    EXPECT_EQ(unreadable.ID, "");
    // A record without an id is still listed, under the empty key; code that walks the languages
    // has to expect that.
    EXPECT_EQ(keysOf(catalogue.FGroups[1]->FLanguages), (std::vector<std::string>{"", "am/et"}));
}

TEST(SystemLanguageCatalogue, EmptySourceGivesAnEmptyCatalogue)
{
    const CannedLocales nothing;
    const SystemLanguageCatalogue catalogue(nothing);
    EXPECT_TRUE(catalogue.FGroups.empty());
    EXPECT_TRUE(catalogue.FRecords.empty());
}

// The machine's own ICU.
class SystemCatalogue : public ::testing::Test
{
protected:
    // Reading the machine's locales is done once for the suite. The tests share the result and
    // must not change it, since a change would reach the tests that run after it.
    static void SetUpTestSuite() { FCatalogue = new SystemLanguageCatalogue(); }
    static void TearDownTestSuite()
    {
        delete FCatalogue;
        FCatalogue = nullptr;
    }

    // Gives null for an unknown id, where the index is -1. The record belongs to the catalogue and
    // must not be deleted.
    static const SystemLanguage* find(const std::string& id)
    {
        const int32_t index = Translation::indexOfSystemLanguage(FCatalogue->FRecords, id);
        return index < 0 ? nullptr : FCatalogue->FRecords[static_cast<size_t>(index)];
    }
    // The text "(none)" covers both an unknown id and a record without a group, so a failed
    // comparison prints something readable instead of crashing on a null pointer.
    static std::string groupNameOf(const std::string& id)
    {
        const SystemLanguage* record = find(id);
        return record && record->FGroup ? record->FGroup->FName : "(none)";
    }

    static SystemLanguageCatalogue* FCatalogue;
};

SystemLanguageCatalogue* SystemCatalogue::FCatalogue = nullptr;

TEST_F(SystemCatalogue, RecordsFromLocaleIDs)
{
    // Records can be built straight from a locale id, without a catalogue; then there is no
    // grouping, only the names.
    const SystemLanguage austria(0x0C07);
    EXPECT_EQ(austria.FLocaleID, 0x0C07);
    EXPECT_EQ(austria.ID, "de/at");
    EXPECT_EQ(austria.label(), L"[de/at] German (Austria) / Deutsch (Österreich)");
    EXPECT_EQ(find("de")->label(), L"[de] German / Deutsch");

    const SystemLanguage france(0x040C); // ICU names it through a fallback warning
    EXPECT_EQ(france.ID, "fr/fr");
    EXPECT_EQ(france.LocalLanguageName, "français");
    EXPECT_EQ(france.LocalCountryName, "France");

    // The number is kept even when no locale belongs to it, so an empty ID and not FLocaleID tells
    // that the lookup failed.
    const SystemLanguage unknown(0x12345);
    EXPECT_EQ(unknown.FLocaleID, 0x12345);
    EXPECT_EQ(unknown.ID, "");
    EXPECT_EQ(unknown.ISOLanguageID, "");
}

TEST_F(SystemCatalogue, GroupsFollowTheScripts)
{
    std::vector<std::string> names;
    for (const SystemLanguageGroup* group : FCatalogue->FGroups)
        names.push_back(group->FName);
    // The order is part of what is checked: lookups by id return the first match, so it decides
    // which group wins when an id occurs in two. "Other", with the group id 0, comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"Latin", "Greek", "Cyrillic", "Japanese", "Korean",
                                               "Traditional Chinese", "Simplified Chinese", "Thai", "Hebrew",
                                               "Arabic", "Indic", "Georgian", "Armenian", "Other"}));
    EXPECT_EQ(FCatalogue->FGroups.back()->FGroupID, 0);

    const SystemLanguage* german = find("de");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(keysOf(german->FVariants), (std::vector<std::string>{"de/at", "de/ch", "de/de", "de/li", "de/lu"}));
    EXPECT_EQ(groupNameOf("de/at"), "Latin");
    const std::map<std::string, std::string> expected = {
        {"ru/ru", "Cyrillic"}, {"ja/jp", "Japanese"}, {"ko/kr", "Korean"},  {"zh/tw", "Traditional Chinese"},
        {"zh/cn", "Simplified Chinese"}, {"th/th", "Thai"}, {"he/il", "Hebrew"}, {"hi/in", "Indic"},
        {"ka/ge", "Georgian"}, {"hy/am", "Armenian"}, {"am/et", "Other"}, {"el/gr", "Greek"},
    };
    for (const auto& [id, group] : expected)
        EXPECT_EQ(groupNameOf(id), group) << id;
    // Armenian has one locale: it stands in its group itself.
    const SystemLanguageGroup& armenian = *FCatalogue->FGroups[12];
    // Index 12 is the place of "Armenian" in the list of names compared above.
    EXPECT_EQ(keysOf(armenian.FLanguages), (std::vector<std::string>{"hy/am"}));
    EXPECT_EQ(find("hy/am")->FGeneric, nullptr);
}

TEST_F(SystemCatalogue, ListsEachCountryLocaleOnce)
{
    std::set<std::string> localeIDs;
    std::set<int32_t> lcids;
    size_t locales = 0;
    // Counts the records that stand for a real locale and checks that each has a country, an id
    // and a group. The count is compared below with what can be reached through the groups.
    for (const SystemLanguage* record : FCatalogue->FRecords)
    {
        EXPECT_NE(record->ISOLanguageID, "iv");
        EXPECT_NE(record->FLocaleID, 0x7F);
        if (record->FLocaleID == 0)
            continue; // a language-only record
        ++locales;
        EXPECT_FALSE(record->ISOCountryID.empty()) << record->FLocaleID;
        EXPECT_FALSE(record->ID.empty()) << record->FLocaleID;
        EXPECT_NE(record->FGroup, nullptr) << record->ID;
        // insert reports false for a value already present, so a locale listed under two records
        // fails here.
        EXPECT_TRUE(lcids.insert(record->FLocaleID).second) << "twice: " << record->FLocaleID;
        localeIDs.insert(record->ID);
    }
    // A loose lower bound, because the number of locales differs between ICU releases; the exact
    // number is checked for one release only.
    EXPECT_GT(locales, 150u) << "the machine's ICU lists its country locales";
#if U_ICU_VERSION_MAJOR_NUM == 72
    EXPECT_EQ(locales, 218u) << "ICU 72's locales with a country and an id of their own";
#endif

    // Each locale sits in exactly one group, either on top or under its language.
    std::map<const SystemLanguage*, int> seen;
    // Walks the tree from the groups down. A language-only record is skipped and its variants are
    // counted instead; a lone locale is counted itself and has no variants. For "de" that means
    // five countries and not the entry above them.
    for (const SystemLanguageGroup* group : FCatalogue->FGroups)
        for (const auto& [id, entry] : group->FLanguages)
        {
            if (entry->FLocaleID != 0)
                ++seen[entry];
            for (const auto& [variantID, variant] : entry->FVariants)
                ++seen[variant];
        }
    // Together with the counts of 1 below, this shows that no locale is missing from the tree and
    // none stands in it twice.
    EXPECT_EQ(seen.size(), locales);
    for (const auto& [record, count] : seen)
        EXPECT_EQ(count, 1) << record->ID;

    // Serbian in Latin and in Cyrillic: one ID twice, the first one found.
    const int32_t first = Translation::indexOfSystemLanguage(FCatalogue->FRecords, "sr/rs");
    ASSERT_GE(first, 0);
    int count = 0;
    for (const SystemLanguage* record : FCatalogue->FRecords)
        count += record->ID == "sr/rs" ? 1 : 0;
    // Equal ids replace each other only within one group. Across groups both records stay, so an
    // id alone does not identify a record.
    EXPECT_EQ(count, 2);
    // Latin comes before Cyrillic in the group order, so the lookup by id reaches that record
    // first.
    EXPECT_EQ(FCatalogue->FRecords[static_cast<size_t>(first)]->FGroup->FName, "Latin");
    EXPECT_EQ(Translation::indexOfSystemLanguage(FCatalogue->FRecords, "xx/yy"), -1);
    // The lookup compares case exactly and expects ids in lower case, unlike the file names and
    // environment values that the manager accepts.
    EXPECT_EQ(Translation::indexOfSystemLanguage(FCatalogue->FRecords, "DE/AT"), -1);
}

TEST_F(SystemCatalogue, TranslationFromARecord)
{
    // A variant from the catalogue carries what a translation needs: its ParentID "de" comes from
    // the language record above it, and its locale number becomes WindowsLocaleID.
    const SystemLanguage* austria = find("de/at");
    ASSERT_NE(austria, nullptr);
    Translation::TranslationManager manager(nullptr);
    ASSERT_TRUE(manager.addTranslation(*austria));
    const Translation::Translation* translation = manager.getTranslation("de/at");
    ASSERT_NE(translation, nullptr);
    const Translation::TranslationInfo& info = translation->FTranslationInfo;
    EXPECT_EQ(info.ID, "de/at");
    EXPECT_EQ(info.ISOLanguageID, "de");
    EXPECT_EQ(info.ISOCountryID, "at");
    EXPECT_EQ(info.EnglishLanguageName, "German");
    EXPECT_EQ(info.EnglishCountryName, "Austria");
    EXPECT_EQ(info.LocalLanguageName, "Deutsch");
    EXPECT_EQ(info.LocalCountryName, "Österreich");
    EXPECT_EQ(info.ParentID, "de");
    EXPECT_EQ(info.WindowsLocaleID, 0x0C07);

    // Capturing starts after the first, successful call, so the message can only come from the
    // refused second one.
    TestSupport::ScopedLogCapture log;
    EXPECT_FALSE(manager.addTranslation(*austria));
    EXPECT_TRUE(log.contains("Translation ID de/at already exists"));
}

} // namespace
