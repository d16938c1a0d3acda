// The program started while another copy, stopped in a terminal, holds the
// settings lock: the user is told before changing anything, and an option
// changed in Options reaches the store at the end once the copy goes on.

#include "app/gui/KIVOptions.h"
#include "config/ConfigNode.h"
#include "config/Store.h"
#include "platform/Registry.h"
#include "tests/app/gui/ExpectMessage.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/LockHolders.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>

namespace
{

// Runs the whole program in a sandbox while a stopped process holds the lock file of the user's
// registry hive, and checks what the user is told and what ends up in the store. Both tests seed
// the store with Kept = 7 and ShowLogicalDevices = 1, then switch the option off in the Options
// dialog. The first takes the lock before the program starts and frees it before the exit; the
// second takes it between the change and the exit. Seeding and reading back go through the same
// store as the program, so they happen while the lock is free.
constexpr const char* registryKey = "SettingsLockWindow";

// Loads the tree afresh from the store, so the result is what was written and not what the running
// program has in memory. A missing tree or value gives nullopt, which differs from 0, so a lost
// option cannot pass for one switched off.
std::optional<int> storedInt(const std::string& name)
{
    std::unique_ptr<Configuration::Store> store(Configuration::createStore(
        Configuration::storeWindowsRegistry, std::string("HKCU\\Software\\KIVTest\\") + registryKey));
    std::unique_ptr<Configuration::ConfigNode> tree(store->load());
    const Configuration::ConfigValue* value = tree ? tree->findValue(name) : nullptr;
    return value ? std::optional<int>(value->getInt()) : std::nullopt;
}

// Changes one value in the tree already stored and saves the tree again, so a second call keeps
// what the first wrote.
bool storeInt(const std::string& name, int value)
{
    std::unique_ptr<Configuration::Store> store(Configuration::createStore(
        Configuration::storeWindowsRegistry, std::string("HKCU\\Software\\KIVTest\\") + registryKey));
    std::unique_ptr<Configuration::ConfigNode> tree(store->loadOrCreate());
    if (!tree)
        return false;
    tree->getOrCreateValue(name)->setInt(value);
    return store->save(tree.get());
}

} // namespace

TEST(SettingsLockWindow, TheUserIsToldAndAnOptionChangedIsSavedOnceTheHolderGoesOn)
{
    std::map<std::string, std::string> texts = MainTest::mainWindowTexts();
    texts["Message.SettingsLockedTitle"] = "Settings not read";
    texts["Message.SettingsLocked"] = "Not read: $(Reason)";
    TestSupport::SandboxContent content = MainTest::programContent(MainTest::mainWindowOEM(registryKey), texts);
    std::unique_ptr<TestSupport::StoppedLockHolder> holder;
    std::string lockFile;
    bool stored = false;
    // The former hook is copied into the closure because this assignment replaces it; captured by
    // reference, it would call itself without end.
    content.prepare = [&, writeContent = content.prepare](const TestSupport::TempDir& folder) {
        if (writeContent)
            writeContent(folder);
        stored = storeInt("Kept", 7) && storeInt("ShowLogicalDevices", 1);
        lockFile = Platform::registryHivePath(Platform::rtCurrentUser) + ".lock";
        // Locked after the seeding, which needs the lock itself, and before the program reads its
        // settings.
        holder = std::make_unique<TestSupport::StoppedLockHolder>(lockFile);
    };
    MainTest::ProgramSandbox run(content);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(holder && holder->holding());

    wxString message;
    // The message arrives through the event loop, so the loop runs inside the dialog expectation
    // until the text is filled in.
    wxTEST_DIALOG(TestSupport::runEventLoopUntil([&] { return !message.empty(); }, 10000),
                  GuiTest::ExpectMessage(message));
    // The message window wraps a long line at its blanks.
    std::string shown = message.ToStdString();
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    // The reason takes the place of $(Reason), giving "Not read: cannot lock " and the lock file's
    // path.
    EXPECT_NE(shown.find("Not read: cannot lock " + lockFile), std::string::npos) << shown;

    {
        KIVOptions dialog(nullptr);
        TestSupport::showModalWith(dialog, [&] {
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::showLogicalBoxId));
            // The result is not checked here: after a timeout OK still closes the dialog, and the
            // assertion below it fails.
            TestSupport::runEventLoopUntil([&] { return !run->controller().getShowLogicalDevices(); }, 30000);
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::okButtonId));
        });
    }
    ASSERT_FALSE(run->controller().getShowLogicalDevices());

    // The exit saves the settings and needs the lock, so the holder must go on first.
    holder->resume();
    run->exit();
    EXPECT_EQ(storedInt("ShowLogicalDevices"), 0) << "the option changed in Options was lost";
    // The start could not read Kept, so finding 7 shows that the save did not replace the stored
    // settings with the session's own.
    EXPECT_EQ(storedInt("Kept"), 7) << "what was stored before was lost";
}

// Another copy, stopped in a terminal, holds the settings lock when the
// program ends: the window tells the user that the session's change is
// lost, naming the settings and what kept them, and the stored ones stay.
TEST(SettingsLockWindow, AnExitKeptFromSavingTellsWhereAndWhyInAMessageWindow)
{
    std::map<std::string, std::string> texts = MainTest::mainWindowTexts();
    texts["Message.SettingsNotSavedTitle"] = "Settings not saved";
    texts["Message.SettingsNotSaved"] = "Not saved: $(Reason)";
    TestSupport::SandboxContent content = MainTest::programContent(MainTest::mainWindowOEM(registryKey), texts);
    bool stored = false;
    content.prepare = [&, writeContent = content.prepare](const TestSupport::TempDir& folder) {
        if (writeContent)
            writeContent(folder);
        stored = storeInt("Kept", 7) && storeInt("ShowLogicalDevices", 1);
    };
    MainTest::ProgramSandbox run(content);
    ASSERT_TRUE(stored);
    {
        KIVOptions dialog(nullptr);
        TestSupport::showModalWith(dialog, [&] {
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::showLogicalBoxId));
            TestSupport::runEventLoopUntil([&] { return !run->controller().getShowLogicalDevices(); }, 3000);
            TestSupport::clickOn(dialog.FindWindow(KIVOptions::okButtonId));
        });
    }
    ASSERT_FALSE(run->controller().getShowLogicalDevices());

    const std::string lockFile = Platform::registryHivePath(Platform::rtCurrentUser) + ".lock";
    // Taken after the start has read the settings and the option has changed, so that the save at
    // exit is what meets the lock.
    TestSupport::StoppedLockHolder holder(lockFile);
    ASSERT_TRUE(holder.holding());
    wxString message;
    wxTEST_DIALOG(run->exit(), GuiTest::ExpectMessage(message));
    std::string shown = message.ToStdString();
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    EXPECT_NE(shown.find("Not saved: HKCU\\Software\\KIVTest\\" + std::string(registryKey)), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("cannot lock " + lockFile + ": another process held it"), std::string::npos) << shown;

    holder.resume();
    // Still the seeded 1: the session's change to 0 was not written.
    EXPECT_EQ(storedInt("ShowLogicalDevices"), 1);
    EXPECT_EQ(storedInt("Kept"), 7);
}
