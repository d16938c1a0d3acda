/*
 * Starts the driver program as a process of its own and judges each start by its exit code, its
 * standard error, the values it prints and the files it leaves. A test copies the driver into a
 * folder below the environment's root, places OEM data, language files or a settings hive around
 * it, and only then runs it, since start-up reads them. The helpers with and without derive
 * variants of startable OEM data, so that a case differs from a good start in one setting. Tables
 * of cases cover the failing steps, the choice among OEM candidates and the wording of paths.
 */
#include "tests/framework/DriverRun.h"

#include "core/FileSystem.h"
#include "core/InputLimits.h"
#include "core/Paths.h"
#include "tests/support/OEMFiles.h"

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

using TestSupport::OEMSetting;
using TestSupport::startableOEM;

// Compares whole lines, so "Could not load OEM: " followed by a reason does not count as "Could
// not load OEM".
bool hasLine(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Works on its own copy of the list and drops every entry with this path. If no entry has it, the
// list comes back unchanged.
std::vector<OEMSetting> without(std::vector<OEMSetting> values, const std::string& path)
{
    values.erase(std::remove_if(values.begin(), values.end(), [&](const OEMSetting& s) { return s.path == path; }),
                 values.end());
    return values;
}

// Drops the old entry before it adds the new one, so the path occurs once in the result, at the
// end of the list.
std::vector<OEMSetting> with(std::vector<OEMSetting> values, const std::string& path, OEMPayload payload)
{
    values = without(std::move(values), path);
    values.push_back({path, std::move(payload)});
    return values;
}

// One broken start-up step per row: its text on standard error, code 1, the
// earlier steps' effects present and none of the later ones.
struct FatalCase
{
    const char* name;
    const char* text;
    // Runs after the driver was copied, so the folder in bin is there to take files, and before
    // the start, so what it adds to args reaches the program. On entry args holds just "KIV.OEM".
    std::function<void(DriverEnvironment&, std::string& bin, std::vector<std::string>& args)> prepare;
    bool keyCreated;  // step 5 ran: the settings key exists in the hive
    bool homeCreated; // steps 7 and later ran
    // Where the step can say why: the line is the text, ": " and the reason,
    // which holds this.
    const char* reason = nullptr;
};

// The one line of `lines` that is `text` alone, or `text`, ": " and a reason
// holding `reason`; false when none or several are.
bool hasFatalLine(const std::vector<std::string>& lines, const std::string& text, const char* reason)
{
    // Without a reason the line has to be the text and nothing more. Here one such line is enough,
    // and repeats are not counted.
    if (!reason)
        return hasLine(lines, text);
    const auto matches = [&](const std::string& line) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests a prefix. For "Could not load OEM" and the reason "/KIV.OEM: ends at offset ", the
        // line "Could not load OEM: /x/bin/KIV.OEM: ends at offset 90" matches.
        return line.rfind(text + ": ", 0) == 0 && line.find(reason) != std::string::npos;
    };
    return std::count_if(lines.begin(), lines.end(), matches) == 1;
}

TEST(ControllerStartup, EachBrokenStepEndsWithItsReasonAndCodeOne)
{
    // The two flags mirror the order of start-up. Rows that fail on the OEM data or the working
    // folder expect neither key nor home, rows that fail on translations expect the key alone, and
    // rows that fail on the app-data path expect both.
    const std::vector<FatalCase> cases = {
        {"no OEM anywhere", "Could not load OEM", [](DriverEnvironment&, std::string&, std::vector<std::string>&) {},
         false, false},
        {"deleted working folder", "Could not read system information",
         [](DriverEnvironment& env, std::string& bin, std::vector<std::string>& args) {
             // The OEM data is good here, so the deleted folder is the only thing broken.
             TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("Cwd"));
             args.push_back("--remove-cwd");
             (void)env;
         },
         false, false},
        {"no translation for the preference", "Could not load translations",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             // Neither entry of the preference can be served, and the built-in English does not
             // step in for them, so the start ends here.
             TestSupport::writeOEMFile(bin + "/KIV.OEM", with(startableOEM("Lng"),
                                                              "Settings/Translation/LanguagePreference",
                                                              OEMPayload("xx, yy/zz")));
         },
         true, false},
        {"app-data folder blocked by a file", "Could not determine local app data path",
         [](DriverEnvironment& env, std::string& bin, std::vector<std::string>&) {
             TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("Blocked"));
             // An ofstream creates no folders, so the data home must exist before the blocking
             // file can be written into it. That file takes the name of the first folder of the
             // app-data path, KIVAPX/Test.
             Files::createDirectories(env.FDataHome);
             std::ofstream(env.FDataHome + "/KIVAPX") << "in the way";
         },
         true, true},
        {"no AppDataPath in the OEM data", "Could not determine local app data path",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             TestSupport::writeOEMFile(bin + "/KIV.OEM", without(startableOEM("NoData"), "Settings/AppDataPath"));
         },
         true, true},
        {"AppDataPath of another type", "Could not determine local app data path",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             // The setting is present but holds a number where a text is expected; it has to end
             // the start just as a missing one does.
             TestSupport::writeOEMFile(bin + "/KIV.OEM",
                                       with(startableOEM("Typed"), "Settings/AppDataPath", OEMPayload(int32_t(7))));
         },
         true, true},
        {"a damaged OEM file as the only candidate", "Could not load OEM",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             std::vector<uint8_t> bytes = TestSupport::oemBlob(startableOEM("Damaged"));
             // Good data cut short by three bytes. The expected reason stops before the offset
             // itself, which depends on how long the data is.
             bytes.resize(bytes.size() - 3);
             std::ofstream(bin + "/KIV.OEM", std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         },
         false, false, "/KIV.OEM: ends at offset "},
        {"a folder in place of the OEM file", "Could not load OEM",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             Files::createDirectories(bin + "/KIV.OEM");
         },
         false, false, "/KIV.OEM is a folder, not a regular file"},
        // One byte past the 1 GiB the users are promised (sparse: it costs no
        // disk), refused by its size before it is read.
        {"an OEM file one byte past its limit as the only candidate", "Could not load OEM",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("Large"));
             // Growing a file this way fills it with zeros behind the good data, so the size is
             // the only thing wrong with it. A failed ASSERT leaves just this lambda, and the
             // driver would still be run.
             ASSERT_EQ(::truncate((bin + "/KIV.OEM").c_str(), off_t{1073741825}), 0);
         },
         false, false, "/KIV.OEM holds 1073741825 bytes, more than the 1073741824 it may hold"},
        {"the English language file refused", "Could not load translations",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("English"));
             Files::createDirectories(bin + "/lng");
             // Opening a FIFO for reading normally waits for a writer, and none comes here. The
             // file therefore has to be refused by its type, or the start would hang instead of
             // failing.
             ASSERT_EQ(::mkfifo((bin + "/lng/en.lng").c_str(), 0644), 0);
         },
         true, false, "/lng/en.lng is a FIFO, not a regular file"},
        {"the English language file a folder", "Could not load translations",
         [](DriverEnvironment&, std::string& bin, std::vector<std::string>&) {
             TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("English"));
             Files::createDirectories(bin + "/lng/en.lng");
         },
         true, false, "/lng/en.lng is a folder, not a regular file"},
    };
    for (const FatalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DriverEnvironment env;
        // A home that start-up would have to create shows whether step 7 ran.
        env.FHome = env.FRoot.file("home-to-create");
        // The program sees the variable while the checks below use FHome, so the two must change
        // together. Entry 0 is the HOME variable.
        env.FVariables[0] = "HOME=" + env.FHome;
        std::string bin = env.FRoot.file("bin");
        const std::string driver = copyDriver(bin);
        std::vector<std::string> args = {"KIV.OEM"};
        c.prepare(env, bin, args);
        const DriverOutcome outcome = runDriver(driver, env, args);
        EXPECT_EQ(outcome.exitCode, 1u) << outcome.transcript();
        EXPECT_TRUE(hasFatalLine(outcome.error, c.text, c.reason)) << outcome.transcript();
        // The driver prints its values only after a start that worked, so a failed one must leave
        // standard output empty.
        EXPECT_TRUE(outcome.output.empty()) << outcome.transcript();
        EXPECT_EQ(Files::isDirectory(env.FHome), c.homeCreated);
        // Holds for every row, including those that get as far as the app-data step: none may
        // leave the program's own data folder behind.
        EXPECT_FALSE(exists(env.FDataHome + "/KIVAPX/Test"));
        const std::string hive = env.FRoot.file("registry/HKEY_CURRENT_USER.xml");
        EXPECT_EQ(exists(hive), c.keyCreated);
        // Created, never saved: the key is there, no value of this run.
        EXPECT_EQ(readText(hive).find("<Value"), std::string::npos);
    }
}

TEST(ControllerStartup, BuildLayoutPathsVersionsAndGlobals)
{
    DriverEnvironment env;
    const std::string bin = env.FRoot.file("bin");
    const std::string driver = copyDriver(bin);
    ASSERT_TRUE(TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("Build")));
    const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    // With no share folder next to bin, program and resources share one folder. The program's
    // folders and the start-up folder end in a slash; the user's folders below do not.
    EXPECT_EQ(outcome.value("ApplicationExecutablePath"), bin + "/");
    EXPECT_EQ(outcome.value("ApplicationResourcePath"), bin + "/");
    EXPECT_EQ(outcome.value("ExecutableName"), "controller_driver");
    EXPECT_EQ(outcome.value("StartupPath"), env.FWorkDir + "/");
    EXPECT_EQ(outcome.value("UserHomePath"), env.FHome);
    EXPECT_EQ(outcome.value("UserDataPath"), env.FDataHome);
    // The data home joined with the AppDataPath of the OEM data; the next check shows that
    // start-up also creates the folder.
    EXPECT_EQ(outcome.value("AppUserDataPath"), env.FDataHome + "/KIVAPX/Test");
    EXPECT_TRUE(Files::isDirectory(env.FDataHome + "/KIVAPX/Test"));
    EXPECT_EQ(outcome.value("ShortVersion"), "0.1");
    EXPECT_EQ(outcome.value("LongVersion"), "0.1.0.0");
    // The globals repeat the two versions checked above, so a change of version has to reach both
    // places.
    EXPECT_EQ(outcome.value("Global.ShortAppVersion"), "0.1");
    EXPECT_EQ(outcome.value("Global.LongAppVersion"), "0.1.0.0");
    EXPECT_EQ(outcome.value("Global.ApplicationBuildMode"), "Release");
    // The name depends on the machine, so the test can only ask that there is one.
    EXPECT_TRUE(outcome.value("Global.ComputerName").has_value());
    // The driver runs as the same user as the test, so the test's own effective user id gives the
    // expected answer.
    EXPECT_EQ(outcome.value("Global.ProcessHasRootRights"), ::geteuid() == 0 ? "true" : "false");
    EXPECT_EQ(outcome.value("Language"), "en");
    EXPECT_EQ(outcome.value("Settings"), "yes");
    EXPECT_TRUE(exists(env.FRoot.file("registry/HKEY_CURRENT_USER.xml"))) << "saved at the normal end";
}

TEST(ControllerStartup, InstalledLayoutTakesTheShareFolderFirst)
{
    DriverEnvironment env;
    const std::string prefix = env.FRoot.file("usr");
    const std::string driver = copyDriver(prefix + "/bin");
    Files::createDirectories(prefix + "/share/kivapx");
    ASSERT_TRUE(TestSupport::writeOEMFile(prefix + "/share/kivapx/KIV.OEM", startableOEM("Installed")));
    // Both files are good and differ in their AppDataPath. Had this one been read, the data folder
    // would end in "/Beside" and not in "/KIVAPX/Test".
    ASSERT_TRUE(TestSupport::writeOEMFile(
        prefix + "/bin/KIV.OEM", with(startableOEM("Installed"), "Settings/AppDataPath", OEMPayload("Beside"))));
    const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    // The resource path moves to the share folder while the executable path stays in bin, unlike
    // in the build layout, where both are the same.
    EXPECT_EQ(outcome.value("ApplicationResourcePath"), prefix + "/share/kivapx/");
    EXPECT_EQ(outcome.value("ApplicationExecutablePath"), prefix + "/bin/");
    EXPECT_EQ(outcome.value("AppUserDataPath"), env.FDataHome + "/KIVAPX/Test");
}

// Which OEM file or blob wins: each row names the AppDataPath of the winner.
TEST(ControllerStartup, OEMCandidatesInOrder)
{
    struct Case
    {
        const char* name;
        const char* driver;
        bool beside;        // a good file beside the program
        bool besideDamaged; // a damaged file beside the program
        bool inWorkDir;     // a good file in the start-up folder
        // The last part of the expected data folder: "Work" stands for KIVAPX/Work below the data
        // home.
        const char* winner;
        // The good file beside the program ends in a hole to this size
        // (sparse: it costs no disk); 0 leaves it as written.
        uint64_t besideSize = 0;
    };
    // Together the rows fix the order: embedded data, then the file beside the program, then the
    // one in the start-up folder. A candidate that is damaged or too large does not end the start;
    // the next one is tried.
    const Case cases[] = {
        {"beside beats the start-up folder", "controller_driver", true, false, true, "Beside"},
        {"start-up folder alone", "controller_driver", false, false, true, "Work"},
        {"damaged beside falls to the start-up folder", "controller_driver", false, true, true, "Work"},
        {"embedded beats every file", "controller_driver_embedded", true, false, true, "Embedded"},
        {"damaged embedded falls to the files", "controller_driver_embedded_damaged", true, false, true, "Beside"},
        {"beside at the size limit is read", "controller_driver", true, false, true, "Beside", Files::maxOEMFileBytes},
        {"beside past the size limit falls to the start-up folder", "controller_driver", true, false, true, "Work",
         Files::maxOEMFileBytes + 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DriverEnvironment env;
        const std::string bin = env.FRoot.file("bin");
        const std::string driver = copyDriver(bin, c.driver);
        if (c.beside)
            TestSupport::writeOEMFile(bin + "/KIV.OEM",
                                      with(startableOEM("Order"), "Settings/AppDataPath", OEMPayload("KIVAPX/Beside")));
        // Has to follow the writing of the good file, because truncate needs an existing one. At
        // exactly the limit the file is still read in spite of the zeros behind its data, and one
        // byte more makes "Work" the winner.
        if (c.besideSize != 0)
        {
            ASSERT_EQ(::truncate((bin + "/KIV.OEM").c_str(), static_cast<off_t>(c.besideSize)), 0);
        }
        // This writes to the same path as the good file above, so a row sets at most one of the
        // two flags.
        if (c.besideDamaged)
            std::ofstream(bin + "/KIV.OEM") << "not an OEM file";
        if (c.inWorkDir)
            TestSupport::writeOEMFile(env.FWorkDir + "/KIV.OEM",
                                      with(startableOEM("Order"), "Settings/AppDataPath", OEMPayload("KIVAPX/Work")));
        const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM"});
        ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        EXPECT_EQ(outcome.value("AppUserDataPath"), env.FDataHome + "/KIVAPX/" + c.winner);
    }
}

// A language file that does not parse leaves the start with the built-in
// English (the English file itself would end it); the log names the file and the parser's reason, with row and
// column, once: the first folder used to be read again for the fallback,
// and once more as the start-up folder when the program was started there.
TEST(ControllerStartup, ADamagedLanguageFileIsReportedOnceWithTheParserReason)
{
    for (const bool startedBesideTheProgram : {false, true})
    {
        SCOPED_TRACE(startedBesideTheProgram ? "started beside the program" : "started elsewhere");
        DriverEnvironment env;
        const std::string bin = env.FRoot.file("bin");
        const std::string driver = copyDriver(bin);
        // The program's folder and the start-up folder are now the same, so a search through both
        // meets de.lng twice.
        if (startedBesideTheProgram)
            env.FWorkDir = bin;
        ASSERT_TRUE(TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("Language")));
        Files::createDirectories(bin + "/lng");
        // The String element is never closed, so the parser meets the end tag of Translation where
        // it expects that of String. This gives the "Error reading end tag." looked for below.
        std::ofstream(bin + "/lng/de.lng") << "<?xml version=\"1.0\"?>\n<Translation ISOLanguageID=\"de\">\n"
                                              "  <Strings>\n    <String ID=\"a\" Value=\"b\">\n</Translation>\n";
        const std::string log = env.FRoot.file("debug.log");
        const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM", "--debug-log-file", log, "--debug-log", "1"});
        ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        const std::string text = readText(log);
        std::vector<std::string> reports;
        // Collects each report from its first word to the end of its line. In a last line without
        // a line break the second find returns npos, the length becomes huge, and substr takes the
        // rest of the text.
        for (size_t at = text.find("Could not load XML from de.lng"); at != std::string::npos;
             at = text.find("Could not load XML from de.lng", at + 1))
            reports.push_back(text.substr(at, text.find('\n', at) - at));
        // Stops the test here if there is no report, because the checks below read reports[0].
        ASSERT_EQ(reports.size(), 1u) << text;
        EXPECT_EQ(reports[0].rfind("Could not load XML from de.lng: ", 0), 0u) << reports[0];
        EXPECT_NE(reports[0].find(" at row "), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(", column "), std::string::npos) << reports[0];
        const auto told = [](const std::string& line) {
            return line.find("/lng/de.lng: Error reading end tag.") != std::string::npos;
        };
        // Standard error has to carry the same reason once too, there with the folder in front of
        // the file name.
        EXPECT_EQ(std::count_if(outcome.error.begin(), outcome.error.end(), told), 1) << outcome.transcript();
    }
}

// Installed, the program finds its data through "bin/..": what it says about
// a file there names the file's own path, once, with no "//" and no "/../".
TEST(ControllerStartup, PathsOnStandardErrorAreNormalAndNamedOnce)
{
    struct Case
    {
        const char* name;
        // Given the share folder and the registry folder.
        std::function<void(const std::string& share, const std::string& registry)> prepare;
        // 1 where the broken file ends the start, 0 where the program reports it and goes on.
        uint32_t exitCode;
        const char* before; // the line's start, before the path
        const char* path;   // below the share folder, or the registry folder for a hive
        const char* after;  // what follows the path
    };
    const auto oemIn = [](const std::string& folder) {
        ASSERT_TRUE(TestSupport::writeOEMFile(folder + "/KIV.OEM", startableOEM("Paths")));
    };
    const Case cases[] = {
        {"OEM data that is a FIFO", [](const std::string& share, const std::string&) {
             // The share folder holds the only OEM candidate in this row, so refusing it ends the
             // start.
             ASSERT_EQ(::mkfifo((share + "/KIV.OEM").c_str(), 0644), 0);
         },
         1, "Could not load OEM: ", "/KIV.OEM", " is a FIFO, not a regular file"},
        {"damaged OEM data passed over", [&](const std::string& share, const std::string&) {
             std::ofstream(share + "/KIV.OEM") << "not an OEM file";
             // Two steps up from usr/share/kivapx lead to usr, so the good file goes to usr/bin,
             // beside the program. Start-up falls back to it after the damaged one, hence exit
             // code 0.
             oemIn(Files::dirName(Files::dirName(share)) + "/bin");
         },
         0, "Passed over unusable OEM data: ", "/KIV.OEM", ": "},
        {"an English language file that is a FIFO", [&](const std::string& share, const std::string&) {
             oemIn(share);
             Files::createDirectories(share + "/lng");
             ASSERT_EQ(::mkfifo((share + "/lng/en.lng").c_str(), 0644), 0);
         },
         1, "Could not load translations: ", "/lng/en.lng", " is a FIFO, not a regular file"},
        {"a German language file that is a folder", [&](const std::string& share, const std::string&) {
             oemIn(share);
             // Unlike the English file in the row above, a German one that cannot be read does not
             // end the start. Its line begins with the path itself, so the text before it is
             // empty.
             Files::createDirectories(share + "/lng/de.lng");
         },
         0, "", "/lng/de.lng", " is a folder, not a regular file"},
        {"a hive that is a FIFO, its folder named with a final slash",
         [&](const std::string& share, const std::string& registry) {
             oemIn(share);
             Files::createDirectories(registry);
             // The registry folder is created just before, because mkfifo makes only the last part
             // of a path.
             ASSERT_EQ(::mkfifo((registry + "/HKEY_CURRENT_USER.xml").c_str(), 0600), 0);
         },
         0, "the settings hive ", "/HKEY_CURRENT_USER.xml", " is a FIFO, not a regular file; "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DriverEnvironment env;
        const std::string prefix = env.FRoot.file("usr");
        const std::string driver = copyDriver(prefix + "/bin");
        const std::string share = prefix + "/share/kivapx";
        Files::createDirectories(share);
        const std::string registry = env.FRoot.file("registry");
        // The final slash is deliberate: simply appending "/HKEY_CURRENT_USER.xml" would give a
        // "//", which the loop over standard error rejects.
        env.FVariables.push_back("KIVAPX_REGISTRY_DIR=" + registry + "/");
        c.prepare(share, registry);
        // Only the hive row has HKEY in its path; the other rows lie below the share folder.
        const bool inRegistry = std::string(c.path).find("HKEY") != std::string::npos;
        const std::string path = (inRegistry ? registry : share) + c.path;

        const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM", "--no-init"});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.transcript();
        const std::string expected = c.before + path + c.after;
        // The expected text must open the line, but more may follow it, such as the parser's
        // reason after damaged OEM data.
        const auto told = [&](const std::string& line) { return line.rfind(expected, 0) == 0; };
        EXPECT_EQ(std::count_if(outcome.error.begin(), outcome.error.end(), told), 1) << outcome.transcript();
        // Counts the path wherever it stands in a line. A second message about the same file is
        // thus caught even if its wording differs from the expected one.
        size_t named = 0;
        for (const std::string& line : outcome.error)
        {
            EXPECT_EQ(line.find("//"), std::string::npos) << line;
            EXPECT_EQ(line.find("/../"), std::string::npos) << line;
            for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + 1))
                ++named;
        }
        EXPECT_EQ(named, 1u) << outcome.transcript();
    }
}

// Unlike broken OEM data, a broken hive must not end the start: the program gets usable settings
// and can save to the same place again.
TEST(ControllerStartup, ADamagedHiveIsSetAsideAndStartUpGoesOn)
{
    DriverEnvironment env;
    const std::string bin = env.FRoot.file("bin");
    const std::string driver = copyDriver(bin);
    ASSERT_TRUE(TestSupport::writeOEMFile(bin + "/KIV.OEM", startableOEM("Damaged")));
    Files::createDirectories(env.FRoot.file("registry"));
    // The text breaks off inside a tag, so it cannot be parsed as XML.
    std::ofstream(env.FRoot.file("registry/HKEY_CURRENT_USER.xml")) << "<Key Name=";
    const DriverOutcome outcome = runDriver(driver, env, {"KIV.OEM", "--set-int", "Kept", "1"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    EXPECT_EQ(outcome.value("Settings"), "yes");
    // The damaged text did not contain "Kept", so finding it shows that a new hive with this run's
    // value was saved under the old name.
    EXPECT_NE(readText(env.FRoot.file("registry/HKEY_CURRENT_USER.xml")).find("Kept"), std::string::npos);
}

} // namespace
} // namespace FrameworkTest
