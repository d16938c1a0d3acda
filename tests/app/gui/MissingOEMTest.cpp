#include "app/gui/KIVOptions.h"
#include "app/gui/WindowAbout.h"
#include "tests/app/gui/DialogContent.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/html/htmlwin.h>

#include <utility>

namespace
{

// Without the pictures, the button groups and the licence both windows open,
// name what is missing in the log and still work.
TEST(DialogsWithoutOEMValues, OpenLogThePathAndWork)
{
    const std::vector<std::string> missing = {
        "UI/Graphics/WindowOptions/ButtonOK", "UI/Graphics/WindowOptions/ButtonCancel",
        "UI/Graphics/WindowAbout/ButtonClose", "UI/Graphics/WindowAbout/Logo", "UI/Graphics/WindowAbout/Icon",
        "Settings/License"};
    GuiTest::DialogSandbox run(GuiTest::dialogContent(GuiTest::dialogOEMWithout(missing), "", ""));
    TestSupport::ScopedLogCapture capture;

    int optionsAnswer = 0;
    {
        KIVOptions options(nullptr);
        optionsAnswer = TestSupport::showModalWith(
            options, [&] { TestSupport::clickOn(options.FindWindow(KIVOptions::okButtonId)); });
    }
    EXPECT_EQ(optionsAnswer, wxOK);

    WindowAbout about(nullptr);
    wxString page = "unset";
    const int aboutAnswer = TestSupport::showModalWith(about, [&] {
        EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 30000));
        if (about.htmlView())
            page = about.htmlView()->ToText();
        TestSupport::clickOn(about.FindWindow(WindowAbout::closeButtonId));
    });
    EXPECT_EQ(aboutAnswer, wxOK);
    EXPECT_TRUE(page.Trim().empty()) << page;

    // Each missing path is reported once per process (a repaint must not
    // flood the log): a repeated run in the same process hears nothing new.
    static bool firstRun = true;
    if (!std::exchange(firstRun, false))
        return;
    for (const std::string& path : missing)
    {
        bool logged = false;
        for (const auto& line : capture.lines())
            logged = logged || (line.level == Log::levError && line.message.find(path) != std::string::npos);
        EXPECT_TRUE(logged) << path;
    }
}

} // namespace
