/*
 * Checks which language a TranslationManager ends up with, what the selecting call returns and how
 * often its handler hears of it. Most tests load a few small translations through the fixture
 * helpers, make one selecting or removing call and then compare FCurrentLanguage with the counters
 * of a CountingHandler. Selection by id, by fallback, by the environment and by a locale file
 * below a given root are covered, as is clear(). Counters add up over the life of a handler, so a
 * test that selects something as preparation has to set FChanged back to 0 before the call it
 * measures.
 */
#include "TranslationFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace Translation;
using TestSupport::ScopedEnvironment;
using TranslationTest::addLanguage;
using TranslationTest::addString;
using TranslationTest::CountingHandler;

namespace
{

struct SelectionCase
{
    // Printed with each failed expectation, since the cases share one loop.
    std::string what;
    std::vector<std::string> loaded;
    std::string selectedBefore; // "" for none
    std::function<bool(TranslationManager&)> select;
    bool result;
    std::string language;
    // Change notifications from the call under test alone, without the one that selecting
    // selectedBefore gives.
    int notifications;
};

TEST(SelectionTest, SelectionsAndTheirNotifications)
{
    // A failed setLanguage does not keep the old language: from "en", asking for "xx" gives false,
    // an empty selection and one notification. A country id is tried first and then cut to its
    // language, so "pt/br" ends at "pt" when only that is loaded. The result and the selection are
    // separate matters: removing "de" succeeds even where no "en" is there to take over and the
    // selection becomes empty.
    const SelectionCase cases[] = {
        {"exact id", {"de/at", "de"}, "", [](auto& m) { return m.setLanguage("de/at"); }, true, "de/at", 1},
        {"country falls back to its language", {"pt"}, "", [](auto& m) { return m.setLanguage("pt/br"); }, true,
         "pt", 1},
        {"unknown id deselects", {"en"}, "en", [](auto& m) { return m.setLanguage("xx"); }, false, "", 1},
        {"unknown language of a country", {"en"}, "en", [](auto& m) { return m.setLanguage("xx/yy"); }, false, "",
         1},
        {"any language takes the smallest id", {"en", "de"}, "", [](auto& m) { return m.setAnyLanguage(); }, true,
         "de", 1},
        {"any language with nothing loaded", {}, "", [](auto& m) { return m.setAnyLanguage(); }, false, "", 0},
        {"default language", {"de", "en"}, "de", [](auto& m) { return m.setDefaultLanguage(); }, true, "en", 1},
        {"removing the selected one selects en", {"de", "en"}, "de",
         [](auto& m) { return m.removeTranslation("de"); }, true, "en", 1},
        {"removing the selected one without en", {"de", "fr"}, "de",
         [](auto& m) { return m.removeTranslation("de"); }, true, "", 1},
        {"removing another one", {"de", "en"}, "de", [](auto& m) { return m.removeTranslation("en"); }, true, "de",
         0},
        {"removing an unknown one", {"de"}, "de", [](auto& m) { return m.removeTranslation("xx"); }, false, "de", 0},
    };
    for (const SelectionCase& c : cases)
    {
        CountingHandler handler;
        TranslationManager manager(&handler);
        // Each translation answers "Id" with its own name, such as "from de", so the text shows
        // which translation is really in use and not just which id is stored.
        for (const std::string& id : c.loaded)
            addString(*addLanguage(manager, id), "Id", "from " + id);
        if (!c.selectedBefore.empty())
        {
            ASSERT_TRUE(manager.setLanguage(c.selectedBefore));
        }
        // The preparing setLanguage has already notified once, which would turn an expected 1 into
        // 2.
        handler.FChanged = 0;

        EXPECT_EQ(c.select(manager), c.result) << c.what;
        EXPECT_EQ(manager.FCurrentLanguage, c.language) << c.what;
        EXPECT_EQ(handler.FChanged, c.notifications) << c.what;
        // Adding, selecting and removing single translations does not count as loading; that
        // notification belongs to startup().
        EXPECT_EQ(handler.FLoaded, 0) << c.what;
        // With no language selected the text is empty, not a placeholder for a missing string.
        EXPECT_EQ(manager.translate("Id", nullptr), c.language.empty() ? "" : "from " + c.language) << c.what;
    }
}

TEST(SelectionTest, WithoutAHandlerNothingIsNotified)
{
    // Both a successful selection and a deselection run the notifying path, so a null handler has
    // to be tolerated in each.
    TranslationManager manager(nullptr);
    addLanguage(manager, "en");
    EXPECT_TRUE(manager.setLanguage("en"));
    EXPECT_FALSE(manager.setLanguage("xx"));
}

TEST(SelectionTest, AnIdAlreadyLoadedIsRefused)
{
    TranslationManager manager(nullptr);
    // The constructor cuts the names before " (", so "German (Germany)" becomes "German".
    SystemLanguage german("de", "German (Germany)", "Deutsch (Deutschland)");
    EXPECT_EQ(german.EnglishLanguageName, "German");
    EXPECT_EQ(german.LocalLanguageName, "Deutsch");
    EXPECT_TRUE(manager.addTranslation(german));
    EXPECT_FALSE(manager.addTranslation(german));
    // The old entry shows that getTranslationIDs replaces the set's content instead of adding to
    // it.
    std::set<std::string> ids{"stale"};
    manager.getTranslationIDs(ids);
    EXPECT_EQ(ids, std::set<std::string>{"de"});
    EXPECT_EQ(manager.getTranslation("de")->FTranslationInfo.ISOLanguageID, "de");
}

TEST(SelectionTest, UserLanguageComesFromTheEnvironment)
{
    struct EnvironmentCase
    {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        bool result;
        std::string selected;
    };
    // LANGUAGE goes before LC_ALL, and both LC_ALL and LC_MESSAGES go before LANG. Encoding and
    // modifier are dropped and case is ignored: "DE_AT.UTF-8@euro" becomes "de/at". "de_CH" has no
    // translation of its own here and falls back to "de". The locale "C" names no language, so
    // nothing is selected.
    const EnvironmentCase cases[] = {
        {"de_AT:en", "fr_FR.UTF-8", nullptr, nullptr, true, "de/at"},
        {nullptr, "DE_AT.UTF-8@euro", nullptr, "fr_FR.UTF-8", true, "de/at"},
        {nullptr, "de_CH.UTF-8", nullptr, "fr_FR.UTF-8", true, "de"},
        {nullptr, nullptr, "pt_BR.UTF-8", "fr_FR.UTF-8", true, "pt"},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", true, "en"},
        {nullptr, nullptr, nullptr, "xx_YY.UTF-8", false, ""},
        {nullptr, nullptr, nullptr, "C", false, ""},
        {"", "", "", "C.UTF-8", false, ""},
        {nullptr, nullptr, nullptr, nullptr, false, ""},
    };
    for (const EnvironmentCase& c : cases)
    {
        ScopedEnvironment language("LANGUAGE", c.language);
        ScopedEnvironment all("LC_ALL", c.all);
        ScopedEnvironment messages("LC_MESSAGES", c.messages);
        ScopedEnvironment lang("LANG", c.lang);
        CountingHandler handler;
        TranslationManager manager(&handler);
        addLanguage(manager, "de");
        addLanguage(manager, "en");
        addLanguage(manager, "pt");
        addLanguage(manager, "de/at");
        // Starting from "en" makes a failed lookup visible: it has to clear this selection, not
        // leave it standing.
        ASSERT_TRUE(manager.setLanguage("en"));
        handler.FChanged = 0;

        EXPECT_EQ(manager.setUserLanguage(), c.result) << (c.lang ? c.lang : "");
        EXPECT_EQ(manager.FCurrentLanguage, c.selected);
        EXPECT_EQ(handler.FChanged, 1);
    }
}

TEST(SelectionTest, SystemLanguageComesFromTheLocaleFiles)
{
    // The file's value may be quoted or bare. "pt_BR" falls back to "pt", while "C" and an empty
    // file select nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"LANG=\"de_AT.UTF-8\"\n", "de/at"},
        {"LANG=pt_BR.UTF-8\n", "pt"},
        {"LANG=C\n", ""},
        {"", ""},
    };
    for (const auto& [file, selected] : cases)
    {
        TestSupport::TempDir root;
        std::filesystem::create_directories(root.file("etc/default"));
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the manager reads it.
        std::ofstream(root.file("etc/default/locale")) << file;
        CountingHandler handler;
        TranslationManager manager(&handler);
        addLanguage(manager, "de/at");
        addLanguage(manager, "pt");

        EXPECT_EQ(manager.setSystemLanguage(root.path()), !selected.empty()) << file;
        EXPECT_EQ(manager.FCurrentLanguage, selected) << file;
        // One notification comes even when nothing was selected before and nothing is found now.
        EXPECT_EQ(handler.FChanged, 1) << file;
    }
}

TEST(SelectionTest, ClearKeepsTheSelectionAndDropsTheRest)
{
    CountingHandler handler;
    TranslationManager manager(&handler);
    addString(*addLanguage(manager, "en"), "Id", "text");
    ASSERT_TRUE(manager.setLanguage("en"));
    manager.FGlobalVariables.set("Version", "1.0");
    manager.FSamplingEnabled = true;
    manager.FDefinitionEnabled = true;
    manager.FSamplesPerString = 3;
    // Runs with sampling and definitions switched on, so that clear() has something to drop and
    // something to keep.
    EXPECT_EQ(manager.translate("Id", nullptr), "text");
    ASSERT_TRUE(manager.FLuaVM.registerFunction(&manager, "expand"));

    manager.clear();
    // The id is no longer listed although FCurrentLanguage still names it; the two must not be
    // assumed to agree after clear().
    EXPECT_EQ(manager.getTranslation("en"), nullptr);
    EXPECT_EQ(manager.FCurrentLanguage, "en");
    EXPECT_TRUE(manager.FGlobalVariables.variables().empty());
    EXPECT_EQ(manager.getSampleCount("Id"), 0u);
    EXPECT_NE(manager.definitions().get("Id"), nullptr);
    EXPECT_TRUE(manager.FSamplingEnabled && manager.FDefinitionEnabled);
    EXPECT_EQ(manager.FSamplesPerString, 3);
    // The selected translation stays alive and still answers.
    EXPECT_EQ(manager.translate("Id", nullptr), "text");
    // A fresh Lua state: "expand" is gone and may be registered again.
    EXPECT_TRUE(manager.FLuaVM.registerFunction(&manager, "expand"));
}

} // namespace
