/*
 * Runs the driver program as a child process and judges its debug log and its saving of settings
 * by what it leaves in a temporary home and registry folder, and by its exit code and output.
 * DebugLogRun lays out the OEM file and a copy of the driver; its run method passes the test's
 * steps as command-line arguments and waits for the end, so logs are read only once the process is
 * done. The tests on saving start and finish the driver separately where they must act while it
 * runs.
 */
#include "tests/framework/DriverRun.h"

#include "core/FileSystem.h"
#include "core/Process.h"
#include "tests/support/OEMFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace FrameworkTest
{
namespace
{

using TestSupport::OEMSetting;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A driver beside its OEM file; `extra` values are added to the startable set.
struct DebugLogRun
{
    explicit DebugLogRun(std::vector<OEMSetting> extra = {}, bool withTree = true)
    {
        std::vector<OEMSetting> oem = TestSupport::startableOEM("DebugLog");
        // What is dropped is whatever startableOEM puts at index 1, so a change to the order of
        // its settings changes what this option removes. The extra values are appended afterwards
        // and cannot shift the index.
        if (!withTree)
            oem.erase(oem.begin() + 1);
        oem.insert(oem.end(), extra.begin(), extra.end());
        driver = copyDriver(env.FRoot.file("bin"));
        TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), oem);
    }
    DriverOutcome run(const std::vector<std::string>& steps)
    {
        std::vector<std::string> args = {"KIV.OEM"};
        args.insert(args.end(), steps.begin(), steps.end());
        return runDriver(driver, env, args);
    }
    std::string defaultLog() const { return env.FHome + "/debug.log"; }

    DriverEnvironment env;
    std::string driver;
};

TEST(ControllerDebugLog, OnAtStartUpBeginsWithTheStartUpLinesInOrder)
{
    DebugLogRun run({{"Settings/DebugLogDefault", OEMPayload(true)},
                     {"Settings/DefaultDebugLogFileName", OEMPayload("logs\\kiv.log")}});
    const DriverOutcome outcome = run.run({"--log", "after start"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    // The setting is a relative name with a backslash, yet the file is expected below home with
    // logs as a real folder, which the test does not create.
    const std::string text = readText(run.env.FHome + "/logs/kiv.log");
    const size_t oem = text.find("Using OEM ");
    const size_t report = text.find("AVF 0.1.0.0 AVS 0.1");
    const size_t later = text.find("after start");
    ASSERT_NE(oem, std::string::npos) << text;
    EXPECT_LT(text.find('\n'), text.find("AVF")) << "the file starts before the report";
    EXPECT_LT(oem, report);
    EXPECT_LT(report, later);
}

TEST(ControllerDebugLog, StatesAndNamesThroughTheSetters)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> steps;
        // (file relative to home, text, expected to be there)
        std::vector<std::tuple<std::string, std::string, bool>> checks;
    };
    const std::vector<Case> cases = {
        {"switched on later: everything since start",
         {"--log", "early", "--debug-log", "1", "--log", "late"},
         {{"debug.log", "Using OEM", true}, {"debug.log", "early", true}, {"debug.log", "late", true}}},
        {"off and on again: a new empty file",
         {"--debug-log", "1", "--log", "first", "--debug-log", "0", "--log", "gap", "--debug-log", "1", "--log",
          "again"},
         {{"debug.log", "first", false}, {"debug.log", "gap", false}, {"debug.log", "again", true}}},
        {"renamed: the old file keeps its lines",
         {"--debug-log", "1", "--log", "one", "--debug-log-file", "@/sub/other.log", "--log", "two"},
         {{"debug.log", "one", true},
          {"debug.log", "two", false},
          {"sub/other.log", "two", true},
          {"sub/other.log", "one", false}}},
        {"the same name again keeps file and content",
         {"--debug-log", "1", "--log", "one", "--debug-log-file", "@/debug.log", "--log", "two"},
         {{"debug.log", "one", true}, {"debug.log", "two", true}}},
        {"an empty name while on stops the file",
         {"--debug-log", "1", "--log", "one", "--debug-log-file", "", "--log", "two"},
         {{"debug.log", "one", true}, {"debug.log", "two", false}}},
        {"a folder as target keeps the lines held for a usable name",
         {"--debug-log-file", "@/folder", "--debug-log", "1", "--log", "held", "--debug-log-file", "@/good.log"},
         {{"good.log", "Using OEM", true},
          {"good.log", "held", true},
          {"good.log", "Could not start the debug log file", true}}},
        {"a FIFO as target keeps the lines held for a usable name",
         {"--debug-log-file", "@/fifo", "--debug-log", "1", "--log", "held", "--debug-log-file", "@/good.log"},
         {{"good.log", "held", true}, {"good.log", "Using OEM", true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DebugLogRun run;
        Files::createDirectories(run.env.FHome + "/folder");
        // An ordinary open of a FIFO for writing waits until somebody reads from it, and nobody
        // does here, so the FIFO case also depends on the driver not getting stuck on its target.
        ASSERT_EQ(::mkfifo((run.env.FHome + "/fifo").c_str(), 0600), 0);
        std::vector<std::string> steps;
        // rfind with position 0 matches only at the start. With home /tmp/h the step
        // @/sub/other.log becomes /tmp/h/sub/other.log, as substr(1) drops the @ and keeps the
        // slash. The empty name of one case does not match and stays an empty argument.
        for (const std::string& step : c.steps)
            steps.push_back(step.rfind("@/", 0) == 0 ? run.env.FHome + step.substr(1) : step);
        const DriverOutcome outcome = run.run(steps);
        ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        // readText returns an empty text for a missing file, which would satisfy an absence check
        // by itself. Each file with an absence check in the table therefore also has a text that
        // must be present.
        for (const auto& [file, text, present] : c.checks)
            EXPECT_EQ(contains(readText(run.env.FHome + "/" + file), text), present) << file << ": " << text;
    }
}

TEST(ControllerDebugLog, SwitchingOnWhileAnotherThreadLogsKeepsEachLineOnce)
{
    DebugLogRun run;
    constexpr int total = 2000;
    const DriverOutcome outcome = run.run({"--switch-under-load", std::to_string(total)});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    ASSERT_TRUE(outcome.value("SentAtSwitch").has_value()) << outcome.transcript();
    // The switch has to fall among the load lines: had all 2000 been sent before it, the test
    // would show only that held lines are written out, not that the change-over neither drops nor
    // repeats one.
    EXPECT_LT(std::stoi(*outcome.value("SentAtSwitch")), total) << "the switch came after the last line";

    // The numbers of the load lines in the file, in file order.
    std::vector<int> numbers;
    std::istringstream file(readText(run.defaultLog()));
    const std::string marker = ": load line ";
    for (std::string line; std::getline(file, line);)
        if (const size_t at = line.find(marker); at != std::string::npos)
            numbers.push_back(std::stoi(line.substr(at + marker.size())));
    // Comparing whole sequences against 0 to 1999 tells more than a count: 0, 2 shows a lost line,
    // 0, 1, 1 a doubled one and 1, 0 a swapped pair.
    std::vector<int> expected(total);
    for (int i = 0; i < total; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(numbers, expected) << "each line once, in order";
}

TEST(ControllerDebugLog, WithoutATreeNoFileEvenWhenTheDefaultIsOn)
{
    DebugLogRun run({{"Settings/DebugLogDefault", OEMPayload(true)}}, false);
    const DriverOutcome outcome = run.run({"--debug-log", "1", "--debug-log-file", run.env.FHome + "/x.log"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    EXPECT_EQ(outcome.value("Settings"), "no");
    EXPECT_FALSE(exists(run.defaultLog()));
    EXPECT_FALSE(exists(run.env.FHome + "/x.log"));
    EXPECT_FALSE(exists(run.env.FRoot.file("registry/HKEY_CURRENT_USER.xml"))) << "no hive is ever written";
}

TEST(ControllerSettingsSave, AChangeReachesTheHiveOnlyAtANormalEnd)
{
    DebugLogRun run;
    const std::string hive = run.env.FRoot.file("registry/HKEY_CURRENT_USER.xml");
    const std::string ready = run.env.FRoot.file("ready");
    auto killed = startDriver(run.driver, run.env,
                              {"KIV.OEM", "--set-int", "Marker", "5", "--ready", ready, "--wait-file", "/nonexistent"});
    ASSERT_TRUE(killed);
    for (int i = 0; i < 500 && !exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(exists(ready));
    killed->terminate(137);
    // The process is collected before the hive is read, so it cannot write after the check. A hive
    // that was never created reads as empty text and passes as well.
    finishDriver(*killed);
    EXPECT_FALSE(contains(readText(hive), "Marker"));

    // The same change on the same registry folder, this time to a normal end. As Marker was just
    // seen to be absent, it can only come from this run.
    const DriverOutcome outcome = run.run({"--set-int", "Marker", "5"});
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    EXPECT_TRUE(contains(readText(hive), "Marker"));
}

TEST(ControllerSettingsSave, AFailedSaveIsReportedOnStandardError)
{
    DebugLogRun run;
    const std::string registry = run.env.FRoot.file("registry");
    const std::string ready = run.env.FRoot.file("ready");
    const std::string go = run.env.FRoot.file("go");
    auto driver = startDriver(run.driver, run.env,
                              {"KIV.OEM", "--set-int", "Marker", "5", "--ready", ready, "--wait-file", go});
    ASSERT_TRUE(driver);
    for (int i = 0; i < 500 && !exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The hive's folder gives way to a file: nothing can be written there.
    ASSERT_EQ(::rename(registry.c_str(), (registry + ".aside").c_str()), 0);
    // The blocking file must be in place before go appears, since go releases the driver to its
    // end, where it saves. Both streams are temporaries, so each file is closed by the end of its
    // statement.
    std::ofstream(registry) << "not a folder";
    std::ofstream(go) << "go";
    const DriverOutcome outcome = finishDriver(*driver);
    // A failed save leaves the exit code at 0, so the test has to look for it on standard error.
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    bool reported = false;
    for (const std::string& line : outcome.error)
        reported = reported || line.rfind("Could not save the settings to HKCU\\Software\\KIVTest\\DebugLog: ", 0) == 0;
    EXPECT_TRUE(reported) << outcome.transcript();
}

} // namespace
} // namespace FrameworkTest
