#pragma once

#include "tests/support/CapturingDispatcher.h"
#include "translation/TranslationManager.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TextsTest
{

// The resource folder of the build tree: the shipped "lng" and "help".
std::string shareDir();
std::string languageDir();

// The texts that show that an expansion went wrong: markers of missing
// variables and strings, recursion, Lua errors and a spent budget.
// Empty when `text` holds none.
std::string faultIn(const std::string& text);

// A translation manager started on the shipped folder, English selected,
// with the program's global variables; every log line is kept.
class ShippedTranslation
{
public:
    ShippedTranslation();
    ~ShippedTranslation();

    std::string text(const std::string& id, const Translation::VariableSet* variables = nullptr);
    // Runs `code` in the manager's Lua state, as a code token would; false
    // with the message when it raised.
    bool lua(const std::string& code, std::string& result);

    Translation::TranslationManager& manager() { return *FManager; }
    const TestSupport::ScopedLogCapture& log() const { return FLog; }
    bool started() const { return FStarted; }

private:
    TestSupport::ScopedLogCapture FLog;
    std::unique_ptr<Translation::TranslationManager> FManager;
    bool FStarted = false;
};

// Every String ID of the shipped en.lng, in file order (read with TinyXML).
std::vector<std::string> shippedIDs();

} // namespace TextsTest
