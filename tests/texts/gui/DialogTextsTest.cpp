// The options dialog and the about window on the shipped texts: no
// placeholder caption, no marker, and every id they ask for is shipped.

#include "app/gui/KIVOptions.h"
#include "app/gui/WindowAbout.h"
#include "tests/app/gui/DialogContent.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

namespace TextsTest
{
namespace
{

// Opens the options dialog and then the about window modally in one sandbox, copies each one's
// labels into a vector while it is shown, and checks the copies once both are closed. Both dialogs
// ask the same translation manager for their texts, so a single set of recorded ids covers them at
// the end. The shipped texts must be in place and recording switched on before the first dialog is
// built.
TEST(DialogTexts, OptionsAndAboutShowShippedTextsOnly)
{
    GuiTest::DialogSandbox run(GuiTest::dialogContent(GuiTest::dialogOEM(), "", ""));
    useShippedTexts(*run);
    Translation::TranslationManager& manager = *run->translationManager();
    // An id asked for before this is set is not recorded, so it has to precede both constructors.
    manager.FDefinitionEnabled = true;

    std::vector<std::string> options, about;
    {
        KIVOptions dialog(nullptr);
        TestSupport::showModalWith(dialog, [&] {
            options = labelsOf(&dialog);
            dialog.EndModal(wxID_CANCEL);
        });
    }
    {
        WindowAbout dialog(nullptr);
        TestSupport::showModalWith(dialog, [&] {
            // The HTML view may not exist yet when the window appears, so the labels wait for it,
            // up to 30 seconds. A timeout fails the test but still runs on to EndModal.
            EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return dialog.htmlView() != nullptr; }, 30000));
            about = labelsOf(&dialog);
            dialog.EndModal(wxID_OK);
        });
    }
    expectNoPlaceholder(options, "the options dialog");
    expectNoPlaceholder(about, "the about window");
    const auto shows = [](const std::vector<std::string>& labels, const std::string& text) {
        return std::find(labels.begin(), labels.end(), text) != labels.end();
    };
    for (const char* text : {"Options", "Show disks", "Show volumes", "Write a debug log", "Browse..."})
        EXPECT_TRUE(shows(options, text)) << text;
    for (const char* text : {"About KIVAPX", "KIVAPX", "The KIVAPX developers", "Help and documentation",
                             "Reporting a problem"})
        EXPECT_TRUE(shows(about, text)) << text;

    const std::set<std::string> recorded = expectRecordedIDsShipped(manager);
    for (const char* id : {"WindowOptions.Title", "WindowOptions.LabelLanguage", "WindowAbout.AboutBuild",
                           "WindowAbout.AboutWeb"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

} // namespace
} // namespace TextsTest
