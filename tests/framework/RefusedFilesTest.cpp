#include "core/FileSystem.h"
#include "core/TextConversion.h"
#include "tests/framework/DriverRun.h"
#include "tests/support/OEMFiles.h"
#include "translation/SystemLanguage.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace FrameworkTest
{
namespace
{

// A program folder with the driver, OEM data that records definitions and
// samples, and an English translation; the driver's path.
std::string programFolder(const DriverEnvironment& env)
{
    const std::string bin = env.FRoot.file("bin");
    const std::string driver = copyDriver(bin);
    std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM("Refused");
    oem.push_back({"Settings/Translation/EnableDefinitions", OEMPayload(true)});
    oem.push_back({"Settings/Translation/EnableSampling", OEMPayload(true)});
    TestSupport::writeOEMFile(bin + "/KIV.OEM", oem);
    Files::createDirectories(bin + "/lng");
    Translation::TranslationManager maker(nullptr);
    maker.addTranslation(Translation::SystemLanguage("en", "English", "English"));
    EXPECT_TRUE(maker.saveTranslations(Utils::toWide(bin + "/lng")));
    return driver;
}

// A file of the user or the vendor that start-up refuses is told once on
// standard error, with its path and why, whether the debug log is off (its
// lines are only held then) or on; with the log on, the log has it too.
TEST(ControllerRefusedFiles, EachRefusalIsToldOnceOnStandardError)
{
    struct Case
    {
        const char* name;
        std::function<void(const DriverEnvironment&)> make;
        const char* told; // path and reason, from the file's folder on
        // Without settings (a hive that is no file) no debug log can start.
        bool withSettings = true;
        // What the log line holds, when it names the file otherwise.
        const char* logged = nullptr;
    };
    const auto lng = [](const DriverEnvironment& env, const char* name) { return env.FRoot.file("bin/lng/") + name; };
    const auto script = [&lng](const char* text) {
        return [&lng, text](const DriverEnvironment& env) { std::ofstream(lng(env, "functions.lua")) << text; };
    };
    const Case cases[] = {
        {"a settings hive that is a FIFO",
         [](const DriverEnvironment& env) {
             Files::createDirectories(env.FRoot.file("registry"));
             ASSERT_EQ(::mkfifo(env.FRoot.file("registry/HKEY_CURRENT_USER.xml").c_str(), 0600), 0);
         },
         "/registry/HKEY_CURRENT_USER.xml is a FIFO, not a regular file", false},
        {"a damaged settings hive",
         [](const DriverEnvironment& env) {
             Files::createDirectories(env.FRoot.file("registry"));
             std::ofstream(env.FRoot.file("registry/HKEY_CURRENT_USER.xml")) << "<Key Name=";
         },
         "/registry/HKEY_CURRENT_USER.xml is damaged ("},
        {"a language file that is a FIFO",
         [&](const DriverEnvironment& env) { ASSERT_EQ(::mkfifo(lng(env, "de.lng").c_str(), 0644), 0); },
         "/lng/de.lng is a FIFO, not a regular file"},
        {"a language file with a NUL byte",
         [&](const DriverEnvironment& env) {
             std::ofstream(lng(env, "de.lng"), std::ios::binary) << std::string("<Translation\0>", 14);
         },
         "/lng/de.lng: a zero byte at offset 12", true, "Could not load XML from de.lng: a zero byte at offset 12"},
        {"a language file that is a folder",
         [&](const DriverEnvironment& env) { ASSERT_EQ(::mkdir(lng(env, "de.lng").c_str(), 0755), 0); },
         "/lng/de.lng is a folder, not a regular file"},
        // Lua's words with the line it names; the texts go on without the script.
        {"functions.lua cut short", script("local function twice(x)\n    return x * 2\n"),
         "/lng/functions.lua:3: 'end' expected (to close 'function' at line 1) near '<eof>'"},
        {"functions.lua with Local for local", script("local x = 1\nLocal y = 2\n"),
         "/lng/functions.lua:2: '=' expected near 'y'"},
        {"functions.lua with a syntax error", script("function f()\n  return 1 +\nend\n"),
         "/lng/functions.lua:3: unexpected symbol near 'end'"},
        {"functions.lua linked to /dev/zero",
         [&](const DriverEnvironment& env) {
             ASSERT_EQ(::symlink("/dev/zero", lng(env, "functions.lua").c_str()), 0);
         },
         "/lng/functions.lua is a character device, not a regular file"},
        {"recorded samples that are a FIFO",
         [&](const DriverEnvironment& env) { ASSERT_EQ(::mkfifo(lng(env, "lng.smp").c_str(), 0644), 0); },
         "/lng/lng.smp is a FIFO, not a regular file"},
    };
    for (const Case& c : cases)
        for (const bool debugLog : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (debugLog ? ", debug log on" : ", debug log off"));
            DriverEnvironment env;
            const std::string driver = programFolder(env);
            c.make(env);
            const std::string log = env.FRoot.file("debug.log");
            std::vector<std::string> args = {"KIV.OEM"};
            if (debugLog)
                args.insert(args.end(), {"--debug-log-file", log, "--debug-log", "1"});

            const DriverOutcome outcome = runDriver(driver, env, args);
            ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
            const auto told = [&](const std::string& line) { return line.find(c.told) != std::string::npos; };
            EXPECT_EQ(std::count_if(outcome.error.begin(), outcome.error.end(), told), 1) << outcome.transcript();
            if (debugLog && c.withSettings)
            {
                EXPECT_NE(readText(log).find(c.logged ? c.logged : c.told), std::string::npos) << readText(log);
            }
        }
}

} // namespace
} // namespace FrameworkTest
