#pragma once

#include "app/KIVController.h"
#include "tests/support/OEMFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPaths.h"

#include <memory>
#include <string>
#include <vector>

namespace GuiTest
{

// The program's controller as the program starts it, logging included (the
// debug log is under test), but without its own init: the test starts it.
class LoggingKIVController : public KIVController
{
public:
    LoggingKIVController() : KIVController(false, false) {}
};

// What a language file holds beside its strings.
struct LanguageNames
{
    std::string language, country;
    std::string englishLanguage, englishCountry;
    std::string localLanguage, localCountry;
};

// A working folder with the OEM file, the language files ("lng"), home, data
// and settings folders of its own, and the controller started in it.
class DialogRun
{
public:
    // `strings` are the inside of each language file's "Strings" element,
    // English first, then German.
    DialogRun(std::vector<TestSupport::OEMSetting> oem, const std::string& englishStrings,
              const std::string& germanStrings);
    ~DialogRun();
    DialogRun(const DialogRun&) = delete;
    DialogRun& operator=(const DialogRun&) = delete;

    KIVController& operator*() { return *FController; }
    KIVController* operator->() { return FController.get(); }
    const std::string& home() const { return FHomePath; }
    std::string file(const std::string& name) const { return FDir.file(name); }

private:
    TestSupport::TempDir FDir;
    TestSupport::TempRegistry FRegistry;
    std::string FHomePath;
    TestSupport::ScopedEnvironment FHome;
    TestSupport::ScopedEnvironment FData;
    TestSupport::ScopedEnvironment FLanguage;
    std::string FOldDir;
    std::unique_ptr<LoggingKIVController> FController;
};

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
