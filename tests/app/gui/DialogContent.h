#pragma once

#include "app/KIVController.h"
#include "tests/support/ControllerSandbox.h"

#include <string>
#include <vector>

namespace GuiTest
{

// The program's controller as the program starts it, logging included (the
// debug log is under test), started as it is made.
class LoggingKIVController : public KIVController
{
public:
    LoggingKIVController() : KIVController(false, false) { init(); }
};

// What a language file holds beside its strings.
struct LanguageNames
{
    std::string language, country;
    std::string englishLanguage, englishCountry;
    std::string localLanguage, localCountry;
};

// The logging controller in a sandbox whose folder also holds the language
// files ("lng").
using DialogSandbox = TestSupport::ControllerSandbox<LoggingKIVController>;

// The OEM values with those the controller needs to start, and the language
// files: `strings` are the inside of each one's "Strings" element, English
// first, then German.
TestSupport::SandboxContent dialogContent(std::vector<TestSupport::OEMSetting> oem, const std::string& englishStrings,
                                          const std::string& germanStrings);

// A language file with the names and strings.
std::string languageFile(const LanguageNames& names, const std::string& strings);
// The String element of one text; the value is escaped for XML.
std::string stringEntry(const std::string& id, const std::string& value);

// Everything the two dialogs read from the OEM data: styles, the three button
// groups, logo, icon and the licence, and the device icons the controller
// needs to start.
std::vector<TestSupport::OEMSetting> dialogOEM();
// The same without the values at these paths (a value, or every value below
// a group).
std::vector<TestSupport::OEMSetting> dialogOEMWithout(const std::vector<std::string>& paths);

} // namespace GuiTest
