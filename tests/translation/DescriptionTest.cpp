/*
 * Builds one translation from a SystemLanguage record and checks the texts that
 * Log::describeToString gives for its info, for the translation and for the manager. The info's
 * text is compared whole. The other two are searched for chosen fields, as the manager's text
 * holds an address that differs from run to run.
 */
#include "TranslationFixture.h"

#include "core/ObjectDescriber.h"

#include <gtest/gtest.h>

using namespace Translation;

namespace
{

TEST(DescriptionTest, InfoTranslationAndManagerWriteTheirFields)
{
    SystemLanguage record("de", "German", "Deutsch");
    // This ID is the key that getTranslation and setLanguage take below.
    record.ID = "de/at";
    record.ISOCountryID = "at";
    record.EnglishCountryName = "Austria";
    record.LocalCountryName = "Osterreich";
    record.ParentID = "de";
    record.FLocaleID = 3079;
    TranslationManager manager(nullptr);
    ASSERT_TRUE(manager.addTranslation(record));
    Translation::Translation& translation = *manager.getTranslation("de/at");
    translation.FCallStackIDs.insert("Busy");

    EXPECT_EQ(Log::describeToString(translation.FTranslationInfo),
              "[TranslationInfo: ID=de/at ISOLanguageID=de ISOCountryID=at EnglishLanguageName=German "
              "EnglishCountryName=Austria ParentID=de WindowsLocaleID=3079]");
    // The description leaves the two local names out, so they are checked on the fields.
    EXPECT_EQ(translation.FTranslationInfo.LocalLanguageName, "Deutsch");
    EXPECT_EQ(translation.FTranslationInfo.LocalCountryName, "Osterreich");
    EXPECT_NE(Log::describeToString(translation).find("CallStackIDs=[(list:1) Busy]"), std::string::npos)
        << Log::describeToString(translation);

    // Selecting comes before describing, because the CurrentTranslation and CurrentLanguage fields
    // expected below depend on it.
    ASSERT_TRUE(manager.setLanguage("de/at"));
    manager.FGlobalVariables.set("Version", "1.0");
    const std::string description = Log::describeToString(manager);
    for (const char* field : {" DefinitionEnabled=0", " SamplingEnabled=0", " SamplesPerString=25",
                              " GlobalVariables=[VariableSet: Vars=", " CurrentTranslation=0x",
                              " CurrentLanguage=de/at", " CurrentEffectiveLanguage="})
        EXPECT_NE(description.find(field), std::string::npos) << field << " in " << description;
}

} // namespace
