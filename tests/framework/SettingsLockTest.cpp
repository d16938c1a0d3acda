// The settings of a start that could not take their lock: another copy
// stopped in a terminal while it held it, or a folder whose file system
// keeps no byte locks. Nothing the session changes is lost without a word.

#include "config/ConfigNode.h"
#include "config/Store.h"
#include "core/Process.h"
#include "tests/framework/DriverRun.h"
#include "tests/support/LockHolders.h"
#include "tests/support/OEMFiles.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace FrameworkTest
{
namespace
{

constexpr const char* registryPath = "HKCU\\Software\\KIVTest\\SettingsLock";

size_t linesWith(const std::vector<std::string>& lines, const std::string& part)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

struct SettingsRun
{
    SettingsRun()
    {
        driver = copyDriver(env.FRoot.file("bin"));
        TestSupport::writeOEMFile(env.FRoot.file("bin/KIV.OEM"), TestSupport::startableOEM("SettingsLock"));
    }
    std::string registryFolder() const { return env.FRoot.file("registry"); }
    std::string lockFile() const { return registryFolder() + "/HKEY_CURRENT_USER.xml.lock"; }

    // The stored setting as an integer; nothing when it is not there.
    std::optional<int> stored(const std::string& name) const
    {
        TestSupport::ScopedEnvironment folder("KIVAPX_REGISTRY_DIR", registryFolder());
        std::unique_ptr<Configuration::Store> store(
            Configuration::createStore(Configuration::storeWindowsRegistry, registryPath));
        std::unique_ptr<Configuration::ConfigNode> tree(store->load());
        const Configuration::ConfigValue* value = tree ? tree->findValue(name) : nullptr;
        if (!value)
            return std::nullopt;
        return value->getInt();
    }

    DriverEnvironment env;
    std::string driver;
};

// A start kept out by a copy stopped while it holds the lock says so once,
// with the lock's path, and goes on with settings of its own. A setting
// changed then reaches the store at the end once the copy has gone on, put
// over what the store held; while the copy stays stopped, the end says that
// nothing was saved and why, and the store stays as it was.
TEST(SettingsLock, AStartKeptOutByAStoppedCopyKeepsItsChangesAndSaysSo)
{
    const struct
    {
        const char* name;
        bool holderGoesOn;
    } cases[] = {{"the holder goes on before the end", true}, {"the holder stays stopped", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SettingsRun run;
        const DriverOutcome before = runDriver(run.driver, run.env, {"KIV.OEM", "--set-int", "Kept", "7"});
        ASSERT_EQ(before.exitCode, 0u) << before.transcript();
        ASSERT_EQ(run.stored("Kept"), 7);

        TestSupport::StoppedLockHolder holder(run.lockFile());
        ASSERT_TRUE(holder.holding());
        const std::string ready = run.env.FRoot.file("ready");
        const std::string go = run.env.FRoot.file("go");
        auto driver = startDriver(run.driver, run.env,
                                  {"KIV.OEM", "--set-int", "Marker", "5", "--ready", ready, "--wait-file", go});
        ASSERT_TRUE(driver);
        for (int i = 0; i < 3000 && !exists(ready) && driver->isRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(exists(ready));
        if (c.holderGoesOn)
            holder.resume();
        std::ofstream(go) << "go";
        const DriverOutcome outcome = finishDriver(*driver);
        holder.resume(); // the store can be read again

        EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
        EXPECT_EQ(outcome.value("Settings"), "yes") << outcome.transcript();
        EXPECT_EQ(linesWith(outcome.error, "Could not read the settings: cannot lock " + run.lockFile()), 1u)
            << outcome.transcript();
        EXPECT_EQ(run.stored("Kept"), 7);
        const std::string notSaved = std::string("Could not save the settings to ") + registryPath + ": cannot lock " +
                                     run.lockFile();
        if (c.holderGoesOn)
        {
            EXPECT_EQ(run.stored("Marker"), 5);
            EXPECT_EQ(linesWith(outcome.error, "Could not save"), 0u) << outcome.transcript();
        }
        else
        {
            EXPECT_EQ(run.stored("Marker"), std::nullopt);
            EXPECT_EQ(linesWith(outcome.error, notSaved), 1u) << outcome.transcript();
        }
    }
}

// Where the file system keeps no byte locks, the settings are saved without
// the lock, and one line on standard error says that two copies are not kept
// apart there.
TEST(SettingsLock, WithoutByteLocksTheSettingsAreSavedAndOneLineSaysSo)
{
    SettingsRun run;
    const std::vector<std::string> line =
        TestSupport::withoutByteLocks({run.driver, "KIV.OEM", "--set-int", "Marker", "5"});
    const DriverOutcome outcome =
        runDriver(line.front(), run.env, std::vector<std::string>(line.begin() + 1, line.end()));
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.transcript();
    EXPECT_EQ(outcome.value("Settings"), "yes") << outcome.transcript();
    EXPECT_EQ(run.stored("Marker"), 5);
    ASSERT_EQ(outcome.error.size(), 1u) << outcome.transcript();
    EXPECT_NE(outcome.error[0].find("keeps no file locks"), std::string::npos) << outcome.transcript();
    EXPECT_NE(outcome.error[0].find("take turns on the settings"), std::string::npos) << outcome.transcript();
}

} // namespace
} // namespace FrameworkTest
