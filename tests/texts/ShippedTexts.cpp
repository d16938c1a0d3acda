/*
 * Gives the text tests the shipped language file in two forms: expanded through a running
 * translation manager, and as the bare list of its ids. ShippedTranslation starts the manager on
 * the build tree's folder and fixes the global variables, so expected texts don't depend on the
 * machine. faultIn then tells whether an expanded text shows a failure.
 */
#include "tests/texts/ShippedTexts.h"

#include "core/FileContent.h"
#include "platform/XML.h"

namespace TextsTest
{

std::string shareDir()
{
    return KIV_SHARE_DIR;
}

std::string languageDir()
{
    return shareDir() + "/lng";
}

std::string faultIn(const std::string& text)
{
    static const char* const markers[] = {"[UDV:",
                                          "[UDS:",
                                          "[RECURSION",
                                          "[Too many recursive lua calls]",
                                          "instruction budget spent",
                                          // Lua's messages: a position prefix, or the usual phrases.
                                          "[string \"",
                                          "functions.lua:",
                                          "attempt to ",
                                          "stack overflow",
                                          "not enough memory"};
    // Returns the first marker in the order of the list, not of the text. Ordinary wording with
    // "attempt to " in it counts as a fault too.
    for (const char* marker : markers)
        if (text.find(marker) != std::string::npos)
            return marker;
    return std::string();
}

// The log capture is declared before the manager and so already exists when startup runs. The
// variables are set even if the start failed; callers learn of that from started().
ShippedTranslation::ShippedTranslation() : FManager(std::make_unique<Translation::TranslationManager>(nullptr))
{
    FStarted = FManager->startup(languageDir(), false) && FManager->setLanguage("en");
    FManager->FGlobalVariables.set("ShortAppVersion", "0.1");
    FManager->FGlobalVariables.set("LongAppVersion", "0.1.0");
    FManager->FGlobalVariables.set("ComputerName", "testhost");
    FManager->FGlobalVariables.set("ApplicationBuildMode", "Debug");
}

ShippedTranslation::~ShippedTranslation() = default;

std::string ShippedTranslation::text(const std::string& id, const Translation::VariableSet* variables)
{
    return FManager->translate(id, variables);
}

bool ShippedTranslation::lua(const std::string& code, std::string& result)
{
    result.clear();
    return FManager->FLuaVM.oneShotFunction(code, result);
}

std::vector<std::string> shippedIDs()
{
    std::vector<std::string> ids;
    std::string content;
    XML::Document document;
    // An unreadable or malformed file gives an empty list, not an error.
    if (!Files::readFileContent(languageDir() + "/en.lng", content) || XML::parse(document, content) != XML::prOK)
        return ids;
    const XML::Element* strings = document.RootElement() ? document.RootElement()->FirstChildElement("Strings") : nullptr;
    for (const XML::Element* entry = strings ? strings->FirstChildElement("String") : nullptr; entry;
         entry = entry->NextSiblingElement("String"))
        if (const char* id = entry->Attribute("ID"))
            ids.push_back(id);
    return ids;
}

} // namespace TextsTest
