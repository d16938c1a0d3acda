/*
 * Checks the controller's timer, its splash window, its translation and its fatal error box.
 * Splash settings are given as OEM values, and most splash tests call onTimer themselves, so each
 * tick happens at a known point. A tick shows the splash if it is enabled and closes it once its
 * time is over. A fatal error ends the process, so those cases run in death test children that
 * print the box to standard error for the parent to match.
 */
#include "core/TextConversion.h"
#include "framework/wx/WXLogHandler.h"
#include "oem/OEMRoot.h"
#include "translation/TranslationManager.h"
#include "tests/support/gui/RecordingGUIController.h"
#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/TestImages.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>

#include <chrono>

namespace
{

using FrameworkTest::GUIControllerSandbox;
using FrameworkTest::guiContent;
using TestSupport::OEMSetting;

// Takes the settings by value and adds a 64 by 48 image in a single colour, encoded as PNG. The
// size and the colour are what the tests further down look for.
std::vector<OEMSetting> splashOEM(std::vector<OEMSetting> values, bool withImage = true)
{
    if (withImage)
    {
        const std::vector<uint8_t> png =
            TestSupport::encodeImage(TestSupport::solidImage(64, 48, wxColour(10, 120, 200)), wxBITMAP_TYPE_PNG);
        values.push_back({"UI/Graphics/Splash", OEMPayload(png.data(), png.size())});
    }
    return values;
}

TEST(GUIControllerTimer, NoTickBeforeInitialisation)
{
    GUIControllerSandbox run(guiContent(splashOEM({{"UI/Config/Splash/Enabled", OEMPayload(true)}})));
    FrameworkTest::TickCounter counter;
    run->init();
    EXPECT_TRUE(run->isTimerRunning());
    EXPECT_NE(dynamic_cast<WXUtils::WXLogHandler*>(wxLog::GetActiveTarget()), nullptr) << "wx logs into ours";
    // At 5 ms about two dozen ticks would fit into the 120 ms below, so a count of zero shows that
    // ticks are held back and not merely late.
    run->setTimerInterval(5);
    TestSupport::runEventLoopFor(120);
    EXPECT_EQ(counter.ticks, 0);
    EXPECT_FALSE(run->splashShown());

    run->setInitialized();
    // The timer was already running; setInitialized alone lets the ticks through, and the first of
    // them also shows the splash.
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return counter.ticks >= 3; }, 30000));
    EXPECT_TRUE(run->splashShown());
}

TEST(GUIControllerSplash, NotShownUntilEnabledIsATrueBool)
{
    // The number 1 and the text "true" are not converted: only a payload of type bool that holds
    // true enables the splash.
    for (const OEMPayload& enabled : {OEMPayload(false), OEMPayload(int32_t(1)), OEMPayload("true")})
    {
        GUIControllerSandbox run(guiContent(splashOEM({{"UI/Config/Splash/Enabled", enabled}})));
        run->onTimer();
        run->onTimer();
        EXPECT_FALSE(run->splashShown());
        EXPECT_EQ(run->splashFrame(), nullptr);
    }
    GUIControllerSandbox missing(guiContent(splashOEM({})));
    missing->onTimer();
    EXPECT_FALSE(missing->splashShown());
}

TEST(GUIControllerSplash, ShownOnceAndStaysWithoutAutoClose)
{
    // A display time of 0 would be over at once, so the splash still being there after the second
    // tick shows that the time counts only with AutoClose.
    GUIControllerSandbox run(guiContent(splashOEM({{"UI/Config/Splash/Enabled", OEMPayload(true)},
                                                   {"UI/Config/Splash/AutoClose", OEMPayload(false)},
                                                   {"UI/Config/Splash/DisplayTime", OEMPayload(int32_t(0))}})));
    run->onTimer();
    wxFrame* splash = run->splashFrame();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(run->splashCreated, splash);
    EXPECT_EQ(splash->GetId(), 12345);
    EXPECT_TRUE(splash->IsShown());
    auto* bitmap = dynamic_cast<wxStaticBitmap*>(splash->FindWindow(5105));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetBitmap().GetSize(), wxSize(64, 48));
    // The image plus a border of 5 pixels on each side: 64 + 10 = 74 and 48 + 10 = 58.
    EXPECT_EQ(splash->GetClientSize(), wxSize(74, 58));
    TestSupport::runEventLoopFor(30);
    run->onTimer();
    EXPECT_EQ(run->splashFrame(), splash);

    run->closeSplash();
    EXPECT_EQ(run->splashFrame(), nullptr);
    // The splash is still enabled here, so this tick would bring it back if the controller did not
    // remember having shown it.
    run->onTimer();
    EXPECT_EQ(run->splashFrame(), nullptr) << "shown at most once";
}

std::vector<OEMSetting> autoClosingSplash(int32_t seconds)
{
    return splashOEM({{"UI/Config/Splash/Enabled", OEMPayload(true)},
                      {"UI/Config/Splash/AutoClose", OEMPayload(true)},
                      {"UI/Config/Splash/DisplayTime", OEMPayload(seconds)}});
}

TEST(GUIControllerSplash, AutoCloseAfterTheDisplayTime)
{
    // On a clock of the test's own: shown to the last microsecond of the
    // display time, closed at the first tick after it.
    GUIControllerSandbox run(guiContent(autoClosingSplash(2)));
    // Shown at 7,000,000 us with 2 s to go, the splash is due at 9,000,000. One microsecond
    // earlier it must still be there, and at exactly that value it must be gone.
    run->clockMicroseconds = 7'000'000;
    run->onTimer();
    ASSERT_NE(run->splashFrame(), nullptr);
    run->clockMicroseconds = 8'999'999;
    run->onTimer();
    EXPECT_NE(run->splashFrame(), nullptr);
    run->clockMicroseconds = 9'000'000;
    run->onTimer();
    EXPECT_EQ(run->splashFrame(), nullptr);

    // On the system's clock it closes too, and not before its time: the
    // deadline is kept in whole milliseconds, so it may fall up to 999 us
    // short of a second after the test read the clock.
    GUIControllerSandbox system(guiContent(autoClosingSplash(1)));
    // Read before the tick that shows the splash, so the time measured cannot come out shorter
    // than the time it was really shown.
    const auto shown = std::chrono::steady_clock::now();
    system->onTimer();
    ASSERT_NE(system->splashFrame(), nullptr);
    ASSERT_TRUE(TestSupport::runEventLoopUntil(
        [&] {
            system->onTimer();
            return system->splashFrame() == nullptr;
        },
        30000));
    // One second less the 999 us that rounding to milliseconds can take: 1,000,000 - 999 =
    // 999,001.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::microseconds(999'001));
}

// Seconds times 1000 used to be formed in 32 bits, which overflows above
// 2,147,483 s and put the deadline in the past.
TEST(GUIControllerSplash, LongDisplayTimeDoesNotOverflow)
{
    // 3,000,000 s are 3,000,000,000 ms, above the 32-bit limit of 2,147,483,647. With a deadline
    // in the past the second tick would close the splash.
    GUIControllerSandbox run(guiContent(splashOEM({{"UI/Config/Splash/Enabled", OEMPayload(true)},
                                                   {"UI/Config/Splash/AutoClose", OEMPayload(true)},
                                                   {"UI/Config/Splash/DisplayTime", OEMPayload(int32_t(3000000))}})));
    run->onTimer();
    run->onTimer();
    EXPECT_NE(run->splashFrame(), nullptr);
}

TEST(GUIControllerSplash, MissingOrWrongValuesNeverThrow)
{
    // AutoClose on without a usable DisplayTime: closed on the first tick.
    for (const bool withDisplayTime : {false, true})
    {
        std::vector<OEMSetting> values = {{"UI/Config/Splash/Enabled", OEMPayload(true)},
                                          {"UI/Config/Splash/AutoClose", OEMPayload(true)}};
        // The second round has the key, but with text in place of a number; it must behave just as
        // if the key were missing.
        if (withDisplayTime)
            values.push_back({"UI/Config/Splash/DisplayTime", OEMPayload("five")});
        GUIControllerSandbox run(guiContent(splashOEM(values)));
        ASSERT_NO_THROW(run->onTimer());
        // splashShown stays true after the window has closed, which tells a splash shown and
        // closed within one tick from one that was never shown.
        EXPECT_TRUE(run->splashShown());
        EXPECT_EQ(run->splashFrame(), nullptr);
    }
    // No AutoClose (false) and no image: an empty splash that stays.
    GUIControllerSandbox run(guiContent(splashOEM({{"UI/Config/Splash/Enabled", OEMPayload(true)}}, false)));
    ASSERT_NO_THROW(run->onTimer());
    ASSERT_NE(run->splashFrame(), nullptr);
    ASSERT_NO_THROW(run->onTimer());
    EXPECT_NE(run->splashFrame(), nullptr);
}

TEST(GUIControllerTranslate, GivesWideText)
{
    GUIControllerSandbox run(guiContent());
    // Compared with the translation manager's own answer converted to wide text, so the test does
    // not depend on what an unknown id yields.
    EXPECT_EQ(run->translate("No such string id", nullptr),
              Utils::toWide(run->translationManager()->translate("No such string id", nullptr)));
}

// Shows what the fatal box would show, on standard error, and answers it.
class ExpectFatalBox : public wxExpectModal<wxMessageDialog>
{
public:
    ExpectFatalBox() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

protected:
    // wx calls this in place of showing the dialog, so no user is needed. It prints to standard
    // error because that is the stream a death test matches.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        // The style is masked to the two bits of interest, so other flags such as an icon do not
        // change the printed number.
        fprintf(stderr, "box [%s] caption [%s] style %ld\n", dialog->GetMessage().utf8_str().data(),
                dialog->GetCaption().utf8_str().data(), dialog->GetMessageDialogStyle() & (wxOK | wxCENTRE));
        return wxID_OK;
    }
};

// Does not return when all goes well, since fatalError ends the process; call it only inside a
// death test.
void failFatally(const std::string& message, const std::string& suffix)
{
    GUIControllerSandbox run(guiContent());
    wxTEST_DIALOG(run->fatalError(message, suffix, nullptr), ExpectFatalBox());
}

void failFatallyTranslated()
{
    GUIControllerSandbox run(guiContent());
    FrameworkTest::setEnglishStrings(*run, "<String ID='FatalError.DiskGone' Value='The disk went away.'/>"
                                           "<String ID='FatalError.Caption' Value='Stopped'/>");
    // The suffix DiskGone selects the string FatalError.DiskGone for the box, while the plain
    // message still goes to standard error.
    wxTEST_DIALOG(run->fatalError(std::string("Disk gone: sdb"), "DiskGone", nullptr), ExpectFatalBox());
}

void failFatallyWide()
{
    GUIControllerSandbox run(guiContent());
    wxTEST_DIALOG(run->fatalError(std::wstring(L"Wide \u00e9"), "", nullptr), ExpectFatalBox());
}

TEST(GUIControllerFatalErrorDeathTest, ShowsTheBoxThenEnds)
{
    // This style starts the program anew for each child instead of only forking. A forked copy
    // would share the parent's connection to the display and lack its other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const long style = wxOK | wxCENTRE;
    // The brackets are escaped because the expected text is a regular expression.
    const std::string box = "box \\[Disk gone: sdb\\] caption \\[Fatal Error\\] style " + std::to_string(style);
    EXPECT_EXIT(failFatally("Disk gone: sdb", ""), ::testing::ExitedWithCode(1),
                "Disk gone: sdb\n(.|\n)*" + box);
    // No string exists for this suffix, so the box falls back to the message itself and the
    // default caption.
    EXPECT_EXIT(failFatally("Disk gone: sdb", "NoSuchText"), ::testing::ExitedWithCode(1), box);
    // The message must come first and the box later; the group (.|\n)* lets the pattern run across
    // the lines between them.
    EXPECT_EXIT(failFatallyTranslated(), ::testing::ExitedWithCode(1),
                "Disk gone: sdb\n(.|\n)*box \\[The disk went away.\\] caption \\[Stopped\\]");
    EXPECT_EXIT(failFatallyWide(), ::testing::ExitedWithCode(1), "box \\[Wide é\\]");
}

} // namespace

namespace
{

TEST(GUIControllerSplash, ScreenShowsTheSplashImage)
{
    // A missing tool fails the test instead of skipping it, so the check on the real screen cannot
    // drop out unnoticed.
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    GUIControllerSandbox run(guiContent(splashOEM({{"UI/Config/Splash/Enabled", OEMPayload(true)}})));
    run->onTimer();
    ASSERT_NE(run->splashFrame(), nullptr);
    // The window has to be mapped and painted before the capture, which reads the pixels on the
    // display and not the window's own data.
    TestSupport::runEventLoopFor(300);
    const wxRect rect = run->splashFrame()->GetScreenRect();
    const wxImage shot = TestSupport::screenshot(rect);
    ASSERT_TRUE(shot.IsOk());
    // The image sits in the middle, with a 5-pixel border around it.
    EXPECT_EQ(wxColour(shot.GetRed(37, 29), shot.GetGreen(37, 29), shot.GetBlue(37, 29)), wxColour(10, 120, 200));
    // The image starts at (5, 5), so (6, 6) lies just inside its corner; with the centre (37, 29)
    // of the 74 by 58 window this shows that the image is neither shifted nor shrunk.
    EXPECT_EQ(wxColour(shot.GetRed(6, 6), shot.GetGreen(6, 6), shot.GetBlue(6, 6)), wxColour(10, 120, 200));
    // Centred on the screen.
    const wxSize screen = wxGetDisplaySize();
    // Two pixels are allowed for what integer halving loses.
    EXPECT_NEAR(rect.x + rect.width / 2, screen.x / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, screen.y / 2, 2);
    run->closeSplash();
}

} // namespace
