#include "TranslationFixture.h"

#include <gtest/gtest.h>

using namespace Translation;
using TranslationTest::addLanguage;
using TranslationTest::addString;
using TranslationTest::CountingHandler;

namespace
{

struct FallbackCase
{
    std::string selected;
    std::vector<std::string> holders; // translations that have the id, as "from <id>"
    std::string text;
    bool has; // hasString: the selected translation, its language, then en
};

// de/at (ParentID xx), xx, de, at and en are loaded; the id lives only in
// `holders`.
std::string expandFor(const FallbackCase& c)
{
    CountingHandler handler;
    TranslationManager manager(&handler);
    for (const auto& [id, parent] : std::vector<std::pair<std::string, std::string>>{
             {"de/at", "xx"}, {"xx", ""}, {"de", ""}, {"at", ""}, {"en", ""}})
    {
        Translation::Translation* translation = addLanguage(manager, id, parent);
        for (const std::string& holder : c.holders)
            if (holder == id)
                addString(*translation, "Id", "from " + id);
    }
    EXPECT_TRUE(manager.setLanguage(c.selected));
    EXPECT_EQ(manager.hasString("Id"), c.has) << c.selected << " " << c.text;
    return manager.translate("Id", nullptr);
}

TEST(FallbackTest, TheLanguageChainsFallBackInOrder)
{
    const FallbackCase cases[] = {
        {"de/at", {"de/at", "xx", "de", "at", "en"}, "from de/at", true},
        {"de/at", {"xx", "de", "at", "en"}, "from xx", true},
        {"de/at", {"de", "at", "en"}, "from de", true},
        // The manager tries en before the selected translation's own chain,
        // which alone reaches at.
        {"de/at", {"at", "en"}, "from en", true},
        {"de/at", {"at"}, "from at", false},
        {"de/at", {"en"}, "from en", true},
        {"de/at", {}, "[UDS:Id]", false},
        // de: the language step is skipped, at is not in its chain.
        {"de", {"de/at", "en"}, "from en", true},
        {"de", {"at"}, "[UDS:Id]", false},
        {"de", {}, "[UDS:Id]", false},
        // en: no fallback at all.
        {"en", {"de", "at"}, "[UDS:Id]", false},
        {"en", {"en", "de"}, "from en", true},
    };
    for (const FallbackCase& c : cases)
        EXPECT_EQ(expandFor(c), c.text) << c.selected << " with " << c.holders.size() << " holders";
}

TEST(FallbackTest, TheFallbackChainFollowsSeparators)
{
    struct ChainCase
    {
        std::string current;
        std::string id;
        std::string next; // "" for none
    };
    const ChainCase cases[] = {
        {"de/at", "de/at", "at"}, {"de/at", "at", "en"}, {"de/at", "en", ""},  {"de/at", "de", ""},
        {"de", "de", "en"},       {"en", "en", ""},      {"", "en", ""},       {"", "", ""},
        {"zh_hant/tw", "zh_hant/tw", "hant/tw"},         {"zh_hant/tw", "hant/tw", "tw"},
        {"zh_hant/tw", "tw", "en"},
    };
    for (const ChainCase& c : cases)
    {
        std::string next;
        EXPECT_EQ(nextFallbackLanguage(c.current, c.id, next), !c.next.empty()) << c.current << " " << c.id;
        EXPECT_EQ(next, c.next) << c.current << " " << c.id;
    }
    // An empty element is the chain's last.
    std::string next;
    ASSERT_TRUE(nextFallbackLanguage("x/", "x/", next));
    EXPECT_EQ(next, "");
    EXPECT_FALSE(nextFallbackLanguage("x/", "", next));
}

TEST(FallbackTest, InheritedStringsResolveTheirReferencesInTheParent)
{
    CountingHandler handler;
    TranslationManager manager(&handler);
    Translation::Translation* child = addLanguage(manager, "de/at", "xx");
    Translation::Translation* parent = addLanguage(manager, "xx");
    addString(*parent, "Outer", "outer: $[Inner] $[OnlyInEnglish]");
    addString(*parent, "Inner", "inner of xx");
    addString(*child, "Inner", "inner of de/at");
    addString(*addLanguage(manager, "en"), "OnlyInEnglish", "english");
    ASSERT_TRUE(manager.setLanguage("de/at"));

    // xx is not in the chain de/at, at, en: its missing strings have no fallback.
    EXPECT_EQ(manager.translate("Outer", nullptr), "outer: inner of xx [UDS:OnlyInEnglish]");
    EXPECT_EQ(manager.translate("Inner", nullptr), "inner of de/at");
    EXPECT_EQ(manager.translate("OnlyInEnglish", nullptr), "english");
}

TEST(FallbackTest, TextsFromOtherLanguagesAreRecordedForTheSelectedOne)
{
    for (const bool recording : {false, true})
    {
        CountingHandler handler;
        TranslationManager manager(&handler);
        manager.FDefinitionEnabled = recording;
        addLanguage(manager, "de/at");
        addString(*addLanguage(manager, "de"), "Id", "from de");
        // Only the selected translation's own expansion reaches at.
        addString(*addLanguage(manager, "at"), "Id", "${seen = (seen or 0) + 1 return 'from at'}");
        addString(*addLanguage(manager, "en"), "English", "from en");
        ASSERT_TRUE(manager.setLanguage("de/at"));

        EXPECT_EQ(manager.translate("Id", nullptr), "from de");
        EXPECT_EQ(manager.translate("English", nullptr), "from en");
        std::string seen;
        manager.FLuaVM.oneShotFunction("return seen", seen);
        EXPECT_EQ(seen, recording ? "1" : "");
        EXPECT_EQ(manager.definitions().get("Id") != nullptr, recording);
        EXPECT_EQ(manager.definitions().get("English") != nullptr, recording);
    }
}

} // namespace
