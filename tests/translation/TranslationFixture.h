#pragma once

#include "translation/SystemLanguage.h"
#include "translation/Token.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace TranslationTest
{

// Counts the manager's notifications.
class CountingHandler : public Translation::TranslationEventHandler
{
public:
    void translationsLoaded() override { ++FLoaded; }
    void languageChanged() override { ++FChanged; }

    int FLoaded = 0;
    int FChanged = 0;
};

// Loads a translation with `id` (ll or ll/cc) and an optional parent, as a
// language file would.
inline Translation::Translation* addLanguage(Translation::TranslationManager& manager, const std::string& id,
                                             const std::string& parentID = "")
{
    const size_t slash = id.find('/');
    Translation::SystemLanguage record(id.substr(0, slash), "Language " + id, "Language " + id);
    record.ID = id;
    if (slash != std::string::npos)
        record.ISOCountryID = id.substr(slash + 1);
    record.ParentID = parentID;
    EXPECT_TRUE(manager.addTranslation(record)) << id;
    return manager.getTranslation(id);
}

// Adds (or replaces) a string parsed from `value`.
inline void addString(Translation::Translation& translation, const std::string& id, const std::string& value)
{
    const char* end = nullptr;
    std::unique_ptr<Translation::Token> tokens = Translation::parseTokens(&translation, value.c_str(), '\0', end);
    ASSERT_TRUE(tokens) << "value does not parse: " << value;
    translation.FStrings[id] = std::make_unique<Translation::StringEntry>(&translation, id, std::move(tokens), value);
}

// A manager with "expand" registered, as start-up does when the translation
// folder holds its script.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FManager.FLuaVM.registerFunction(&FManager, "expand")); }

    // Selects a fresh translation `id` holding the strings.
    Translation::Translation* selectLanguage(const std::string& id = "en")
    {
        Translation::Translation* translation = addLanguage(FManager, id);
        EXPECT_TRUE(FManager.setLanguage(id));
        return translation;
    }

    std::string text(const std::string& id, const Translation::VariableSet* variables = nullptr)
    {
        return FManager.translate(id, variables);
    }

    CountingHandler FHandler;
    Translation::TranslationManager FManager{&FHandler};
};

} // namespace TranslationTest
