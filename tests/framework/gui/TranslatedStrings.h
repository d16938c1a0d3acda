#pragma once

#include "tests/translation/LanguageFiles.h"
#include "translation/Translation.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <string>

namespace FrameworkTest
{

// Gives the running English translation these strings (the inside of a
// language file's "Strings" element) in place of its own.
inline void setEnglishStrings(Application::Controller& controller, const std::string& strings)
{
    Translation::Translation* english = controller.translationManager()->getTranslation("en");
    ASSERT_NE(english, nullptr);
    XML::Document document;
    ASSERT_TRUE(english->loadFromXML(
        TranslationTest::parsedRoot(document, TranslationTest::languageFile("en", "", strings))));
}

} // namespace FrameworkTest
