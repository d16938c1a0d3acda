// Help opens the translated address with the desktop's opener, from the
// resource folder; KIVAPX_OPENER puts a recording script in its place.

#include "core/FileContent.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/EventLoop.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>

#include <filesystem>
#include <fstream>

namespace
{

// Runs the program once for each address, clicks Help and checks both the log line and what the
// opener was given. A small shell script stands in for the opener and writes its working folder
// and first argument to a file, which the test waits for and compares. The environment variable is
// set before the program starts and holds for that round only.
TEST(MainWindowHelp, TheAddressReachesTheOpenerInTheResourceFolderAfterTheLogLine)
{
    struct Case
    {
        const char* written;
        const char* opened;
    };
    // The second address shows the one change made on the way: its backslash arrives as a forward
    // slash, while addresses without one pass through as written.
    const Case cases[] = {
        {"https://kivapx.example/help/index.html?a=1", "https://kivapx.example/help/index.html?a=1"},
        {"help\\index.html", "help/index.html"},
        {"file:///usr/share/doc/kivapx/index.html", "file:///usr/share/doc/kivapx/index.html"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.written);
        TestSupport::TempDir record;
        const std::string script = record.file("opener");
        // The script writes to a temporary name and renames it when done, so once "opened" exists
        // its content is complete.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$(pwd)\" \"$1\" > " << record.file("opened.tmp")
                              << " && mv " << record.file("opened.tmp") << " " << record.file("opened") << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        TestSupport::ScopedEnvironment opener("KIVAPX_OPENER", script.c_str());

        std::map<std::string, std::string> texts = MainTest::mainWindowTexts();
        texts["WindowMain.HelpURL"] = test.written;
        MainTest::ProgramSandbox run(MainTest::programContent(MainTest::mainWindowOEM("HelpTest"), texts));
        TestSupport::ScopedLogCapture log;
        wxCommandEvent click(wxEVT_BUTTON, KIVMain::helpButtonId);
        run->frame()->button(mbHelp)->GetEventHandler()->ProcessEvent(click);

        const std::string resources = run->controller().applicationResourcePath();
        EXPECT_TRUE(log.contains(std::string("Attempting to open ") + test.opened + " from " + resources));
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return std::filesystem::exists(record.file("opened")); },
                                                   10000));
        std::string opened;
        ASSERT_TRUE(Files::readFileContent(record.file("opened"), opened));
        // The resource path is resolved to its canonical form, because the script reports the
        // folder it really runs in.
        EXPECT_EQ(opened, std::filesystem::canonical(resources).string() + "|" + test.opened);
    }
}

} // namespace
