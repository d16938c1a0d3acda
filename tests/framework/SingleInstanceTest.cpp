/*
 * Runs several copies of the driver program against each other and checks what a later copy does
 * while the first is still running. Copies prepares a folder holding the driver and its KIV.OEM,
 * and startFirst launches the first copy in the background and waits for its ready file. The tests
 * then run later copies to their end with runDriver, release the first through a file or a signal,
 * and collect its result with finishDriver. The order matters: a later copy started before the
 * first is ready could take the first one's place.
 */
#include "tests/framework/DriverRun.h"

#include "core/Process.h"
#include "tests/support/OEMFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace FrameworkTest
{
namespace
{

using TestSupport::OEMSetting;

// A unique identifier per test run: ctest runs tests side by side.
std::string uniqueIdentifier(const std::string& name)
{
    // The name separates the tests of one process, the process id separates processes: "later" in
    // process 4711 gives "KIVTest later 4711".
    return "KIVTest " + name + " " + std::to_string(::getpid());
}

struct Copies
{
    explicit Copies(const std::optional<std::string>& identifier, bool debugLog = false)
    {
        std::vector<OEMSetting> oem = TestSupport::startableOEM("Single");
        // Without an identifier the setting is left out of the OEM data altogether; it is not
        // written as an empty text.
        if (identifier)
            oem.push_back({"Settings/SingleInstanceID", OEMPayload(*identifier)});
        if (debugLog)
            oem.push_back({"Settings/DebugLogDefault", OEMPayload(true)});
        driver = copyDriver(env.FRoot.file("bin"));
        TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), oem);
    }
    std::unique_ptr<Utils::Process> startFirst(const std::vector<std::string>& steps)
    {
        std::vector<std::string> args = {"KIV.OEM", "--ready", env.FRoot.file("ready")};
        args.insert(args.end(), steps.begin(), steps.end());
        auto process = startDriver(driver, env, args);
        // Looks every 20 ms, at most 500 times, so for about 10 seconds. After that the process is
        // returned whether or not the ready file has appeared.
        for (int i = 0; i < 500 && !exists(env.FRoot.file("ready")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return process;
    }
    DriverEnvironment env;
    std::string driver;
};

TEST(ControllerSingleInstance, WithoutAnIdentifierCopiesRunSideBySide)
{
    Copies copies(std::nullopt);
    auto first = copies.startFirst({"--wait-file", copies.env.FRoot.file("go")});
    ASSERT_TRUE(first);
    const DriverOutcome second = runDriver(copies.driver, copies.env, {"KIV.OEM"});
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(second.value("AppUserDataPath").has_value()) << "the second copy ran to its end";
    EXPECT_TRUE(first->isRunning());
    // This has to come before finishDriver, because the first copy goes on only once the file
    // exists.
    std::ofstream(copies.env.FRoot.file("go")) << "go";
    EXPECT_EQ(finishDriver(*first).exitCode, 0u);
}

TEST(ControllerSingleInstance, ThreeQuickLaterCopiesEachEndWithZero)
{
    Copies copies(uniqueIdentifier("later"));
    const std::string done = copies.env.FRoot.file("done");
    auto first = copies.startFirst({"--poll-until", done});
    ASSERT_TRUE(first);
    for (int i = 0; i < 3; ++i)
    {
        const DriverOutcome later = runDriver(copies.driver, copies.env, {"KIV.OEM"});
        EXPECT_EQ(later.exitCode, 0u) << later.transcript();
        EXPECT_TRUE(later.output.empty()) << "a later copy ends inside init";
    }
    std::ofstream(done) << "done";
    const DriverOutcome outcome = finishDriver(*first);
    ASSERT_TRUE(outcome.value("Signals").has_value()) << outcome.transcript();
    // Signals between two polls merge into one.
    const int signals = std::stoi(*outcome.value("Signals"));
    // Three later copies signal once each: all three between two polls count as 1, each in a poll
    // of its own as 3.
    EXPECT_GE(signals, 1);
    EXPECT_LE(signals, 3);
}

TEST(ControllerSingleInstance, PunctuationOnlyDifferencesShareTheGuard)
{
    const std::string base = uniqueIdentifier("punct");
    Copies first(base);
    // A second folder, driver and environment, so the identifier is all that links the two copies.
    // With process 4711 they hold "KIVTest punct 4711" and "KIVTest punct 4711-!".
    Copies second(base + "-!");
    auto running = first.startFirst({"--wait-signal", "10000"});
    ASSERT_TRUE(running);
    const DriverOutcome later = runDriver(second.driver, second.env, {"KIV.OEM"});
    EXPECT_EQ(later.exitCode, 0u);
    EXPECT_TRUE(later.output.empty());
    EXPECT_EQ(finishDriver(*running).value("Signals"), "1");
}

TEST(ControllerSingleInstance, TheFirstCopysDebugLogStaysWholeAndShowsTheSignal)
{
    Copies copies(uniqueIdentifier("log"), true);
    auto first = copies.startFirst({"--wait-signal", "10000", "--log", "first copy goes on"});
    ASSERT_TRUE(first);
    const std::string log = copies.env.FHome + "/debug.log";
    const std::string before = readText(log);
    // An empty text would be the start of any log, so the comparison below proves something only
    // if the first copy has already written.
    ASSERT_NE(before.find("Using OEM"), std::string::npos);
    const DriverOutcome later = runDriver(copies.driver, copies.env, {"KIV.OEM"});
    EXPECT_EQ(later.exitCode, 0u) << later.transcript();
    const DriverOutcome outcome = finishDriver(*first);
    EXPECT_EQ(outcome.value("Signals"), "1");
    const std::string after = readText(log);
    // Compares only the first before.size() characters: the log may grow, but what stood there
    // must be neither cut nor overwritten.
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the later copy left the file as it was";
    EXPECT_NE(after.find("Signal from secondary instance"), std::string::npos);
    EXPECT_NE(after.find("first copy goes on"), std::string::npos);
    EXPECT_EQ(after.find("Another instance found."), std::string::npos);
}

// A later copy hands over before its debug log starts: whether the first
// copy holds the same file or the later one has a home of its own, it opens
// no file and says nothing.
TEST(ControllerSingleInstance, TheLaterCopyOpensNoDebugLogAndPrintsNothing)
{
    Copies copies(uniqueIdentifier("quiet"), true);
    const std::string done = copies.env.FRoot.file("done");
    auto first = copies.startFirst({"--poll-until", done});
    ASSERT_TRUE(first);
    ASSERT_TRUE(exists(copies.env.FHome + "/debug.log")) << "the first copy holds the file";
    DriverEnvironment own;
    own.FVariables = copies.env.FVariables;
    // Entry 0 is the HOME variable. The other variables stay those of the first copy, so this
    // environment differs for the program in its home.
    own.FVariables[0] = "HOME=" + own.FHome;
    const std::vector<std::pair<std::string, const DriverEnvironment*>> homes = {{"the first copy's home", &copies.env},
                                                                                 {"a home of its own", &own}};
    for (const auto& [name, environment] : homes)
    {
        SCOPED_TRACE(name);
        const DriverOutcome later = runDriver(copies.driver, *environment, {"KIV.OEM"});
        EXPECT_EQ(later.exitCode, 0u) << later.transcript();
        EXPECT_TRUE(later.error.empty()) << later.transcript();
    }
    // The first copy's log lies in its home folder, so a later copy that opened one would have
    // left it here.
    EXPECT_FALSE(exists(own.FHome + "/debug.log"));
    std::ofstream(done) << "done";
    const DriverOutcome outcome = finishDriver(*first);
    ASSERT_TRUE(outcome.value("Signals").has_value()) << outcome.transcript();
    // Two later copies ran, but their signals may merge, so only the lower bound is certain.
    EXPECT_GE(std::stoi(*outcome.value("Signals")), 1);
}

} // namespace
} // namespace FrameworkTest
