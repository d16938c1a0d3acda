/*
 * Runs the whole controller against scripted devices and checks which ones it lists, how a refresh
 * merges them, how settings are stored and announced, and how it starts and ends. A test builds
 * OEM settings, opens a KIVSandbox on them, sets a device script and calls refreshDevices(), then
 * looks at the wrappers. Settings tests read the configuration tree directly and use listeners to
 * see when a change is announced. The last tests start a controller on broken icon data in a child
 * process, since that startup ends the program.
 */
#include "app/KIVController.h"
#include "app/KIVControllerEventHandler.h"
#include "app/MessageWindow.h"
#include "config/ConfigNode.h"
#include "config/ConfigValue.h"
#include "tests/app/TestKIVController.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/WxTesting.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using AppTest::KIVSandbox;
using AppTest::kivContent;
using AppTest::ScriptedDeviceManager;
using TestSupport::OEMSetting;

// Adds the one catch-all icon that a start needs; without an icon group the controller ends at
// startup, as the death tests below show. The list is taken by value, so the caller's copy is
// untouched.
std::vector<OEMSetting> withIcons(std::vector<OEMSetting> settings)
{
    for (OEMSetting& setting : AppTest::iconOEM())
        settings.push_back(std::move(setting));
    return settings;
}

// The common setup for the device tests: fixed disks and their volumes are listed, and any other
// type has no include value.
std::vector<OEMSetting> fixedDisksListed()
{
    return withIcons({{"Settings/Devices/IncludePhysicalFixedDisk", OEMPayload(true)},
                      {"Settings/Devices/IncludeLogicalFixedDisk", OEMPayload(true)}});
}

// Gives the identifiers in list order, disks before volumes, so one comparison checks both content
// and order.
std::vector<std::string> identifiers(KIVController& controller)
{
    std::vector<std::string> result;
    for (int index = 0; index < controller.getDeviceCount(); ++index)
        result.push_back(controller.getDevice(index)->getIdentifier());
    return result;
}

// Counts lines that contain the text, so a line holding it twice still counts once.
size_t linesWith(const TestSupport::ScopedLogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const auto& line : log.lines())
        count += line.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Any class but disks and volumes, such as an image file's device.
class ScriptedVirtualDevice : public AppTest::ScriptedPhysicalDevice
{
public:
    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcVirtual; }
};

// Runs all 15 pairs of three show settings and five OEM values. A device is included only when its
// class is shown and its include value is a boolean true.
TEST(KIVControllerInclude, ShowSettingsOEMValuesAndClasses)
{
    enum class Show
    {
        Off,
        On,
        // Nothing is set in the configuration here, so the zero under DefaultConfig decides.
        OEMDefaultOff,
    };
    struct OEMCase
    {
        const char* name;
        std::optional<OEMPayload> value;
        bool included;
    };
    // Only the first is accepted: an integer 1 or the string "true" is not taken for a boolean.
    const OEMCase oemCases[] = {{"Bool true", OEMPayload(true), true},
                                {"Bool false", OEMPayload(false), false},
                                {"Int32 1", OEMPayload(int32_t(1)), false},
                                {"String", OEMPayload("true"), false},
                                {"missing", std::nullopt, false}};
    for (const Show show : {Show::Off, Show::On, Show::OEMDefaultOff})
        for (const OEMCase& oemCase : oemCases)
        {
            std::vector<OEMSetting> oem = withIcons({});
            if (oemCase.value)
            {
                oem.push_back({"Settings/Devices/IncludePhysicalRemovableDisk", *oemCase.value});
                oem.push_back({"Settings/Devices/IncludeLogicalRemovableDisk", *oemCase.value});
                // Set to true to show that it has no effect: the virtual device below must be
                // refused in all the cases.
                oem.push_back({"Settings/Devices/IncludeVirtualRemovableDisk", OEMPayload(true)});
            }
            if (show == Show::OEMDefaultOff)
            {
                oem.push_back({"DefaultConfig/ShowPhysicalDevices", OEMPayload(int32_t(0))});
                oem.push_back({"DefaultConfig/ShowLogicalDevices", OEMPayload(int32_t(0))});
            }
            KIVSandbox run(kivContent(oem));
            // Storing a value in the third mode would hide the OEM default that it is meant to
            // test.
            if (show != Show::OEMDefaultOff)
            {
                run->configuration()->getOrCreateValue("ShowPhysicalDevices")->setInt(show == Show::On ? 1 : 0);
                run->configuration()->getOrCreateValue("ShowLogicalDevices")->setInt(show == Show::On ? 1 : 0);
            }
            // A manager of the test's own: the devices go straight to includeDevice(), with no
            // refresh.
            ScriptedDeviceManager manager;
            auto& disk = manager.addDisk("/dev/sdb");
            disk.type = Devices::pdtRemovableDisk;
            auto& volume = manager.addVolume("/dev/sdb1");
            volume.type = Devices::ldtRemovableDisk;

            // Opened after the controller has started, so that startup lines do not count.
            TestSupport::ScopedLogCapture log;
            const bool shown = show == Show::On;
            const std::string what = std::string(oemCase.name) + " show " + std::to_string(int(show));
            EXPECT_EQ(run->includeDevice(&disk), shown && oemCase.included) << what;
            EXPECT_EQ(run->includeDevice(&volume), shown && oemCase.included) << what;
            ScriptedVirtualDevice image;
            image.type = Devices::pdtRemovableDisk;
            EXPECT_FALSE(run->includeDevice(&image)) << what;
            // A hidden class is refused before its value is looked up, and a value of the wrong
            // type is refused silently. So of the 15 pairs only "missing" with Show::On logs, one
            // line for the disk and one for the volume.
            const bool logged = shown && !oemCase.value;
            EXPECT_EQ(linesWith(log, "Missing OEM Value Settings/Devices/IncludePhysicalRemovableDisk"),
                      logged ? 1u : 0u)
                << what;
            EXPECT_EQ(linesWith(log, "Missing OEM Value Settings/Devices/IncludeLogicalRemovableDisk"),
                      logged ? 1u : 0u)
                << what;
            // Covers any message, not just the two texts counted above.
            if (!shown)
            {
                EXPECT_TRUE(log.lines().empty()) << what;
            }
        }
}

TEST(KIVControllerInclude, MissingValueIsLoggedOncePerRefresh)
{
    KIVSandbox run(kivContent(fixedDisksListed()));
    run->script = [](ScriptedDeviceManager& manager) {
        manager.addDisk("/dev/sda");
        // A type for which fixedDisksListed() has no include value, so each refresh meets the
        // missing value once.
        manager.addDisk("/dev/sr0").type = Devices::pdtCDDVD;
    };
    TestSupport::ScopedLogCapture log;
    run->refreshDevices();
    run->refreshDevices();
    // Two refreshes give two lines: what has been reported is forgotten when the next refresh
    // begins.
    EXPECT_EQ(linesWith(log, "Missing OEM Value Settings/Devices/IncludePhysicalCDDVD"), 2u);
    EXPECT_EQ(identifiers(*run), std::vector<std::string>{"/dev/sda"});
}

// Goes through three scans: a first list, one with a new disk in the middle, and one where two
// devices drop out. Callers may hold wrapper pointers across refreshes, so the pointers are
// compared and not just the names.
TEST(KIVControllerDevices, MergeKeepsWrappersAppendsNewOnesAndClosesGaps)
{
    KIVSandbox run(kivContent(fixedDisksListed()));
    std::vector<std::string> disks = {"/dev/sda", "/dev/sdc", "/dev/sdd"};
    std::vector<std::string> volumes = {"/dev/sda1", "/dev/sda2"};
    Devices::EPhysicalDeviceType sdcType = Devices::pdtFixedDisk;
    // Captures by reference, so changing these variables changes what the next refresh finds.
    run->script = [&](ScriptedDeviceManager& manager) {
        for (const std::string& id : disks)
            manager.addDisk(id).type = id == "/dev/sdc" ? sdcType : Devices::pdtFixedDisk;
        for (const std::string& id : volumes)
            manager.addVolume(id);
    };
    run->refreshDevices();
    EXPECT_EQ(identifiers(*run),
              (std::vector<std::string>{"/dev/sda", "/dev/sdc", "/dev/sdd", "/dev/sda1", "/dev/sda2"}));
    // Taken after the first scan, to be compared after the later ones.
    KIVPhysicalDevice* sda = run->getPhysicalDevice(0);
    KIVPhysicalDevice* sdd = run->getPhysicalDevice(2);
    KIVLogicalDevice* sda2 = run->getLogicalDevice(1);

    // sdb lies between two known disks in the manager's order.
    disks = {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"};
    run->refreshDevices();
    EXPECT_EQ(run->getPhysicalDevice(0), sda);
    EXPECT_EQ(run->getPhysicalDevice(2), sdd);
    // The new disk goes to the end of the disks, at index 3, though the scan reports it second;
    // known wrappers keep their places.
    EXPECT_EQ(run->getPhysicalDevice(3)->getIdentifier(), "/dev/sdb");
    // The wrapper is the old one, but it now points to the device of the current scan, not to the
    // one it was made for.
    EXPECT_EQ(run->getPhysicalDevice(0)->getDevice(), run->getDeviceManager()->findPhysicalDevice("/dev/sda"));

    // sdc becomes a type that is not listed, sda1 vanishes.
    sdcType = Devices::pdtOther;
    volumes = {"/dev/sda2"};
    {
        // The new type of sdc has no include value, so this refresh logs a missing value; the
        // capture takes that line.
        TestSupport::ScopedLogCapture quiet;
        run->refreshDevices();
    }
    // The places of sdc and sda1 close up and the rest keep their order. sdb stays last among the
    // disks, where it was appended, and is not sorted back.
    EXPECT_EQ(identifiers(*run), (std::vector<std::string>{"/dev/sda", "/dev/sdd", "/dev/sdb", "/dev/sda2"}));
    // sdd moves from index 2 to 1 and is still the same object.
    EXPECT_EQ(run->getPhysicalDevice(1), sdd);
    EXPECT_EQ(run->getLogicalDevice(0), sda2);
}

// One index runs over both classes, disks first. With two disks and three volumes, indexes 0 and 1
// are disks and 2 to 4 are volumes.
TEST(KIVControllerDevices, IndexAndIdentifierLookups)
{
    KIVSandbox run(kivContent(fixedDisksListed()));
    run->script = [](ScriptedDeviceManager& manager) {
        manager.addDisk("/dev/sda");
        manager.addDisk("/dev/sdb");
        manager.addVolume("/dev/sda1");
        manager.addVolume("/dev/sda2");
        manager.addVolume("/dev/sdb1");
    };
    run->refreshDevices();
    ASSERT_EQ(run->getDeviceCount(), 5);
    // An index outside the list, on either side, gives null rather than an error.
    EXPECT_EQ(run->getDevice(-1), nullptr);
    EXPECT_EQ(run->getDevice(0), run->getPhysicalDevice(0));
    EXPECT_EQ(run->getDevice(1), run->getPhysicalDevice(1));
    // Takes off the two disks, so index 4 is logical device 2, sdb1.
    for (int index = 2; index < 5; ++index)
        EXPECT_EQ(run->getDevice(index), run->getLogicalDevice(index - 2));
    EXPECT_EQ(run->getDevice(5), nullptr);
    EXPECT_EQ(run->getPhysicalDevice(2), nullptr);
    EXPECT_EQ(run->getLogicalDevice(-1), nullptr);

    EXPECT_EQ(run->findDevice("/dev/sdb"), run->getPhysicalDevice(1));
    EXPECT_EQ(run->findDevice("/dev/sdb1"), run->getLogicalDevice(2));
    // Identifiers are compared exactly, including case.
    EXPECT_EQ(run->findDevice("/DEV/SDB"), nullptr);
    // The search by class does not look in the other class, so a volume's identifier finds no
    // disk.
    EXPECT_EQ(run->findPhysicalDevice("/dev/sda1"), nullptr);
    EXPECT_EQ(run->findLogicalDevice("/dev/sda1"), run->getLogicalDevice(0));
}

TEST(KIVControllerDevices, HiddenClassIsListedAgainWhenShown)
{
    KIVSandbox run(kivContent(fixedDisksListed()));
    run->script = [](ScriptedDeviceManager& manager) {
        manager.addDisk("/dev/sda");
        manager.addVolume("/dev/sda1");
    };
    run->setShowLogicalDevices(false);
    // The setter changes the setting; the list is checked after a refresh has applied it.
    run->refreshDevices();
    EXPECT_EQ(identifiers(*run), std::vector<std::string>{"/dev/sda"});
    run->setShowLogicalDevices(true);
    run->refreshDevices();
    EXPECT_EQ(identifiers(*run), (std::vector<std::string>{"/dev/sda", "/dev/sda1"}));
}

TEST(KIVControllerDevices, IconsComeFromTheTable)
{
    // Two icons: A, 8 pixels wide, for USB devices, and the catch-all Z from iconOEM(), 16 pixels
    // wide.
    KIVSandbox run(kivContent(withIcons({{"Settings/Devices/IncludePhysicalFixedDisk", OEMPayload(true)},
                                         {"UI/Config/DeviceList/Icons/A/BusType", OEMPayload("usb")},
                                         {"UI/Config/DeviceList/Icons/A/Image", AppTest::pngPayload(8)}})));
    run->script = [](ScriptedDeviceManager& manager) {
        manager.addDisk("/dev/sda");
        manager.addDisk("/dev/sdb").bus = Devices::btUSB;
    };
    run->refreshDevices();
    // sda has no USB bus, so it passes over A and gets Z.
    EXPECT_EQ(run->getPhysicalDevice(0)->getIcon().GetWidth(), 16);
    EXPECT_EQ(run->getPhysicalDevice(1)->getIcon().GetWidth(), 8);
    EXPECT_EQ(run->getDeviceIconName(run->getPhysicalDevice(1)), "/UI/Config/DeviceList/Icons/A/Image");
}

// Counts list changes and notes the stored language at the moment a translation change is
// announced. FController must be set before that event arrives, as the handler reads the
// configuration through it.
class DeviceListListener : public KIVControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override
    {
        const Configuration::ConfigValue* value = FController->configuration()->findValue("Language");
        languageSeen.push_back(value ? value->getString() : "<none>");
    }
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override {}
    void onDeviceListChanged() override { ++changes; }

    KIVController* FController = nullptr;
    int changes = 0;
    std::vector<std::string> languageSeen;
};

// Two listeners, to show that a change reaches both and not only the first.
TEST(KIVControllerSettings, ShowSettersStoreIntegersAndNotifyOnChangeOnly)
{
    KIVSandbox run(kivContent(withIcons({})));
    DeviceListListener first, second;
    run->registerEventHandler(&first);
    run->registerEventHandler(&second);

    // Disks are shown by default, so this changes nothing: no value is created and nobody is told.
    run->setShowPhysicalDevices(true);
    EXPECT_EQ(run->configuration()->findValue("ShowPhysicalDevices"), nullptr);
    EXPECT_EQ(first.changes, 0);

    run->setShowPhysicalDevices(false);
    const Configuration::ConfigValue* stored = run->configuration()->findValue("ShowPhysicalDevices");
    ASSERT_NE(stored, nullptr);
    // The flag is kept as the integer 0 or 1, the same form in which the DefaultConfig values are
    // given above.
    EXPECT_EQ(stored->type(), Configuration::ConfigValueType::Integer);
    EXPECT_EQ(stored->getInt(), 0);
    EXPECT_FALSE(run->getShowPhysicalDevices());
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 1);

    // Off and on again are two real changes, which bring the count from 1 to 3. The value then
    // stays stored as 1, although it equals the default.
    run->setShowLogicalDevices(false);
    run->setShowLogicalDevices(true);
    EXPECT_EQ(run->configuration()->findValue("ShowLogicalDevices")->getInt(), 1);
    EXPECT_EQ(first.changes, 3);
    run->unregisterEventHandler(&first);
    run->unregisterEventHandler(&second);
}

TEST(KIVControllerSettings, WithoutASettingsTreeNothingIsStoredAndNothingFails)
{
    // The false leaves out the registry path, and with it the settings tree, so configuration() is
    // null.
    KIVSandbox run(kivContent(withIcons({}), false));
    ASSERT_EQ(run->configuration(), nullptr);
    DeviceListListener listener;
    run->registerEventHandler(&listener);
    run->setShowPhysicalDevices(false);
    // With nowhere to store the flag, the getter still answers with the default and no listener is
    // told.
    EXPECT_TRUE(run->getShowPhysicalDevices());
    EXPECT_EQ(listener.changes, 0);
    run->unregisterEventHandler(&listener);
    // Has no result to compare; it must simply return although there is no place to store the
    // language.
    run->onTranslationChanged();
}

TEST(KIVControllerSettings, LanguageIsStoredAfterTheHandlersHeardTheChange)
{
    KIVSandbox run(kivContent(withIcons({})));
    const std::string current = run->translationManager()->FCurrentLanguage;
    ASSERT_FALSE(current.empty());
    // A marker: a listener that still sees "old" proves that the new language is written after the
    // handlers have run.
    run->configuration()->getOrCreateValue("Language")->setString("old");
    DeviceListListener listener;
    listener.FController = &*run;
    run->registerEventHandler(&listener);
    run->onTranslationChanged();
    run->unregisterEventHandler(&listener);
    EXPECT_EQ(listener.languageSeen, std::vector<std::string>{"old"});
    const Configuration::ConfigValue* stored = run->configuration()->findValue("Language");
    EXPECT_EQ(stored->type(), Configuration::ConfigValueType::String);
    EXPECT_EQ(stored->getString(), current);
}

// Each saved value is written, then read by a new controller, and in all four cases the language
// must be the one the first start chose.
TEST(KIVControllerSettings, SavedLanguageIsAppliedOnlyWhenLoaded)
{
    KIVSandbox run(kivContent(withIcons({})));
    const std::string startup = run->translationManager()->FCurrentLanguage;
    ASSERT_FALSE(startup.empty());
    struct Case
    {
        std::string saved;
        std::string current;
    };
    // A language with no translation, an empty one, the startup language with a suffix, and that
    // language itself. The first three must be passed over.
    const Case cases[] = {{"zz", startup}, {"", startup}, {startup + "/XX", startup}, {startup, startup}};
    for (const Case& c : cases)
    {
        run->configuration()->getOrCreateValue("Language")->setString(c.saved);
        // Saved by hand before the restart, so the new controller finds the value in the stored
        // settings.
        run->saveConfiguration();
        KIVController& restarted = run.start();
        // Makes sure the startup translation is there at all, or the comparison below would say
        // little.
        ASSERT_NE(restarted.translationManager()->getTranslation(startup), nullptr) << c.saved;
        EXPECT_EQ(restarted.translationManager()->FCurrentLanguage, c.current) << "saved [" << c.saved << "]";
    }
}

// Answers the program's message window with the flag of one button.
class ExpectMessageWindow : public wxExpectModalBase<MessageWindow, ExpectMessageWindow>
{
public:
    explicit ExpectMessageWindow(int answer) : FAnswer(answer) {}

protected:
    // What this returns becomes the result of the modal call, as if the user had pressed that
    // button; the window is not really shown.
    int OnInvoked(MessageWindow*) const override { return FAnswer; }

private:
    int FAnswer;
};

TEST(KIVControllerMessage, AnswersThePressedButtonAndLeavesNoWindow)
{
    KIVSandbox run(kivContent(withIcons({})));
    // Compared after each answer, so a message window that outlives its call is noticed.
    const size_t windowsBefore = wxTopLevelWindows.size();
    for (const int pressed : {wxYES, wxNO})
    {
        int answer = 0;
        wxTEST_DIALOG(answer = run->showMessage("Erase the disk?", "Question", 138, nullptr),
                      ExpectMessageWindow(pressed));
        EXPECT_EQ(answer, pressed);
        EXPECT_EQ(wxTopLevelWindows.size(), windowsBefore);
    }
    // Pins the numbers behind the two answers, since callers get them as a plain int.
    EXPECT_EQ(wxYES, 2);
    EXPECT_EQ(wxNO, 8);
}

TEST(KIVControllerLifecycle, PointerIsSetByTheConstructorAndClearedByTheDestructor)
{
    {
        KIVSandbox run(kivContent(withIcons({})));
        // The global is the same object that the sandbox holds, not a copy.
        EXPECT_EQ(applicationController, &*run);
        EXPECT_NE(run->getDeviceManager(), nullptr);
        // No script is set and no refresh was asked for, so the list starts empty.
        EXPECT_EQ(run->getDeviceCount(), 0);
        EXPECT_TRUE(run->isInitialized());
    }
    // Checked after the block has ended, when the sandbox and its controller are gone.
    EXPECT_EQ(applicationController, nullptr);
}

} // namespace

namespace
{

// Starts a controller with just the given icon values and no catch-all icon, so the fault under
// test is not covered up. The sandbox is built inside the macro because its constructor is what
// brings up the error box, which is then answered with OK. Meant for the child process of a death
// test, as the start ends in an exit.
void startWithIcons(std::vector<OEMSetting> icons)
{
    icons.push_back({"Settings/Devices/IncludePhysicalFixedDisk", OEMPayload(true)});
    wxTEST_DIALOG(KIVSandbox run(kivContent(icons)), wxExpectModal<wxMessageDialog>(wxID_OK));
}

TEST(KIVControllerStartupDeathTest, BrokenIconGroupEndsStartupWithTheBox)
{
    // Runs the test program afresh for the child instead of only forking it, which matters in a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check needs both exit code 1 and the text in the child's error output. Here the image
    // is fine and the pattern has an unclosed bracket.
    EXPECT_EXIT(startWithIcons({{"UI/Config/DeviceList/Icons/A/Image", AppTest::pngPayload(4)},
                                {"UI/Config/DeviceList/Icons/A/HardwareModel", OEMPayload("[broken")}}),
                ::testing::ExitedWithCode(1), "/UI/Config/DeviceList/Icons/A/HardwareModel isn't a valid regex");
    // A pattern but no Image, so the message has to name the missing value.
    EXPECT_EXIT(startWithIcons({{"UI/Config/DeviceList/Icons/A/BusType", OEMPayload("usb")}}),
                ::testing::ExitedWithCode(1), "Image");
    // The UI/Config group exists but has no DeviceList below it, so the lookup fails on the way to
    // the icons.
    EXPECT_EXIT(startWithIcons({{"UI/Config/Other/Value", OEMPayload(true)}}), ::testing::ExitedWithCode(1),
                "Group 'DeviceList' not found");
}

} // namespace
