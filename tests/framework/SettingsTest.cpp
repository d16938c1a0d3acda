/*
 * Starts a controller inside the test process with chosen OEM data and checks how its settings are
 * answered from two sources, the stored configuration tree and the OEM defaults. The sandbox
 * starts the controller when it is constructed, so OEM data, registry keys and the open counter
 * have to be ready by then, while log captures begin afterwards and hold only the lines of the
 * calls under test. OEM data without Settings/RegistryPath gives a controller whose
 * configuration() is null, and then the defaults alone answer.
 */
#include "config/ConfigNode.h"
#include "framework/Controller.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ControllerSandbox.h"
#include "tests/support/FileOpenCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace FrameworkTest
{
namespace
{

using TestSupport::OEMSetting;

// Each row: what the tree holds at "Key" (nothing, or no tree at all), the
// OEM default at "DefaultConfig/Key", and what every getter and test answers.
TEST(ControllerSettings, TypedGettersAndTestsOverTreeAndDefaultTypes)
{
    struct Case
    {
        const char* name;
        bool tree;
        std::function<void(Configuration::ConfigValue&)> stored; // null: nothing stored
        std::optional<OEMPayload> oemDefault;
        int intValue;
        std::string stringValue;
        float floatValue;
        bool hasInt, hasString, hasFloat;
    };
    // The fallbacks passed to the getters are -1, "x" and -1.0f, so these in a row mean that
    // neither source had the type. A stored value of another type is passed over, not converted:
    // with the text "12" stored and the integer default 3, the integer getter gives 3, the string
    // getter "12" and the float getter -1.0f, and only hasFloat is false.
    const std::vector<Case> cases = {
        {"integer stored", true, [](auto& v) { v.setInt(7); }, std::nullopt, 7, "x", -1.0f, true, false, false},
        {"text stored, integer default", true, [](auto& v) { v.setString("12"); }, OEMPayload(int32_t(3)), 3, "12",
         -1.0f, true, true, false},
        {"float stored, text default", true, [](auto& v) { v.setFloat(1.5f); }, OEMPayload("d"), -1, "d", 1.5f,
         false, true, true},
        {"nothing stored, float default", true, nullptr, OEMPayload(2.5f), -1, "x", 2.5f, false, false, true},
        {"nothing stored, 64-bit default counts for none", true, nullptr, OEMPayload(int64_t(4)), -1, "x", -1.0f,
         false, false, false},
        {"no tree, integer default", false, nullptr, OEMPayload(int32_t(3)), 3, "x", -1.0f, false, false, false},
        {"no tree, text default", false, nullptr, OEMPayload("d"), -1, "d", -1.0f, false, true, false},
        {"no tree, float default", false, nullptr, OEMPayload(2.5f), -1, "x", 2.5f, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<OEMSetting> oem = TestSupport::startableOEM("Settings");
        // The entry is removed by position, so this depends on the order of the list that
        // startableOEM returns.
        if (!c.tree)
            oem.erase(oem.begin() + 1); // Settings/RegistryPath
        if (c.oemDefault)
            oem.push_back({"DefaultConfig/Group/Key", *c.oemDefault});
        TestSupport::ControllerSandbox<Application::Controller> controller({.oem = oem});
        ASSERT_EQ(controller->configuration() != nullptr, c.tree);
        // Skipped for rows that store nothing, since getOrCreateValue would itself create the
        // value. Rows without a tree have no function here, which keeps the null configuration
        // from being used.
        if (c.stored)
            c.stored(*controller->configuration()->getOrCreateValue("Group/Key"));
        EXPECT_EQ(controller->getConfigInt("Group/Key", -1), c.intValue);
        EXPECT_EQ(controller->getConfigString("Group/Key", "x"), c.stringValue);
        EXPECT_EQ(controller->getConfigFloat("Group/Key", -1.0f), c.floatValue);
        EXPECT_EQ(controller->hasConfigInt("Group/Key"), c.hasInt);
        EXPECT_EQ(controller->hasConfigString("Group/Key"), c.hasString);
        EXPECT_EQ(controller->hasConfigFloat("Group/Key"), c.hasFloat);
    }
}

// The setters have no tree to write to, so each logs one line and changes nothing. The getters go
// on answering from the OEM defaults: the log stays on and its path stays the same.
TEST(ControllerSettings, WithoutATreeDebugLogSettersOnlyWarn)
{
    std::vector<OEMSetting> oem = TestSupport::startableOEM("NoTree");
    oem.erase(oem.begin() + 1);
    oem.push_back({"Settings/DebugLogDefault", OEMPayload(true)});
    oem.push_back({"Settings/DefaultDebugLogFileName", OEMPayload("logs\\kiv.log")});
    TestSupport::ControllerSandbox<Application::Controller> controller({.oem = oem});
    ASSERT_EQ(controller->configuration(), nullptr);
    EXPECT_TRUE(controller->isDebugLogEnabled());
    EXPECT_EQ(controller->getDebugLogFile(), controller->userHomePath() + "/logs/kiv.log");
    TestSupport::ScopedLogCapture capture;
    controller->setDebugLogEnabled(false);
    controller->setDebugLogFile("elsewhere.log");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
    EXPECT_TRUE(controller->isDebugLogEnabled());
    EXPECT_EQ(controller->getDebugLogFile(), controller->userHomePath() + "/logs/kiv.log");
}

// Unlike the typed getters, these two accept a stored value of another type: the text "1 and text"
// counts as on, and the integer 5 becomes the file name "5", with no home folder put before it.
TEST(ControllerSettings, DebugLogReadsAnyTypeAndDefaultsToTheHomeFolder)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "DebugDefaults"});
    EXPECT_FALSE(controller->isDebugLogEnabled());
    EXPECT_EQ(controller->getDebugLogFile(), controller->userHomePath() + "/debug.log");
    controller->configuration()->getOrCreateValue("DebugLog")->setString("1 and text");
    EXPECT_TRUE(controller->isDebugLogEnabled());
    controller->configuration()->getOrCreateValue("DebugLogFile")->setInt(5);
    EXPECT_EQ(controller->getDebugLogFile(), "5");
}

// The OEM file is there for the start and removed afterwards, so that the second load, called
// directly, finds none of its candidates. The executable's folder comes up twice and the repeat is
// not dropped, hence three lines.
TEST(ControllerSettings, OEMNotFoundLinesNameEveryCandidate)
{
    TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Candidates"});
    ::unlink(controller.dir().file("KIV.OEM").c_str());
    TestSupport::ScopedLogCapture capture;
    EXPECT_EQ(controller->loadOEMConfiguration(), nullptr);
    const std::string exe = controller->applicationExecutablePath();
    // Both folders end in "/": the lines name each path with one.
    const std::vector<std::string> expected = {"OEM not found as " + exe + "KIV.OEM",
                                               "OEM not found as " + exe + "KIV.OEM",
                                               "OEM not found as " + controller->startupPath() + "KIV.OEM"};
    ASSERT_EQ(capture.lines().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(capture.lines()[i].message, expected[i]);
        EXPECT_EQ(capture.lines()[i].function, "Application::Controller::loadOEMConfiguration");
    }
}

// A large hive takes most of a start to read: the start reads it once,
// whether the settings key is there or has to be made.
TEST(ControllerSettings, AStartOpensTheHiveOnce)
{
    for (const bool keyThere : {true, false})
    {
        SCOPED_TRACE(keyThere ? "the key is there" : "the key is made");
        std::unique_ptr<TestSupport::FileOpenCounter> counter;
        const auto prepare = [&](const TestSupport::TempDir&) {
            // Another program's key, so that the hive is there either way.
            std::vector<std::string> keys = {"Software\\Other"};
            if (keyThere)
                keys.push_back("Software\\KIVTest\\Once");
            for (const std::string& name : keys)
            {
                Platform::RegistryKey key = nullptr;
                ASSERT_EQ(Platform::regCreateKey(Platform::keyCurrentUser, name, key), Platform::rrOK);
                const char text[] = "kept";
                // sizeof counts the closing zero too, so "kept" is stored as 5 bytes.
                EXPECT_EQ(Platform::regSetValue(key, "Value", Platform::regSZ, text, sizeof text), Platform::rrOK);
                EXPECT_EQ(Platform::regCloseKey(key), Platform::rrOK);
            }
            // Made after the keys are written, so that the opens of this preparation are not
            // counted, and before the controller starts.
            counter = std::make_unique<TestSupport::FileOpenCounter>(
                Platform::registryHivePath(Platform::rtCurrentUser));
            ASSERT_TRUE(counter->watching());
        };
        TestSupport::ControllerSandbox<Application::Controller> controller({.startable = "Once", .prepare = prepare});
        // A failed ASSERT inside the lambda leaves only the lambda, so a preparation that broke
        // off early shows here as a null counter.
        ASSERT_TRUE(counter);
        // Read before the registry calls below, which may open the hive themselves.
        EXPECT_EQ(counter->opens(), 1u);
        ASSERT_NE(controller->configuration(), nullptr);
        EXPECT_EQ(controller->getConfigString("Value", ""), keyThere ? "kept" : "");
        Platform::RegistryKey made = nullptr;
        EXPECT_EQ(Platform::regOpenKey(Platform::keyCurrentUser, "Software\\KIVTest\\Once", false, made),
                  Platform::rrOK)
            << "the key is made during the start";
        Platform::regCloseKey(made);
    }
}

} // namespace
} // namespace FrameworkTest
