#include "tests/support/ChildProcess.h"
#include "tests/support/DisplayAllotment.h"
#include "tests/support/RunFolders.h"
#include "tests/support/gui/ToolkitFolders.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace TestSupport
{

bool modalDialogsAllowed();

void failUnexpectedDialog(const wxString& message)
{
    ADD_FAILURE() << "modal dialog: " << message.utf8_string();
}

namespace
{
int allowedDepth = 0;
}

AllowModalDialogs::AllowModalDialogs()
{
    ++allowedDepth;
}

AllowModalDialogs::~AllowModalDialogs()
{
    --allowedDepth;
}

bool modalDialogsAllowed()
{
    return allowedDepth > 0;
}

} // namespace TestSupport

namespace
{

class TestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// A wx assertion is a fault of the code under test, not a question to a user.
void failOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << function.utf8_string() << ": " << condition.utf8_string() << " "
        << message.utf8_string();
}

// Any modal dialog that no wxTEST_DIALOG answers would wait for a user that
// never comes: fail and close it.
class UnexpectedDialogHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        if (TestSupport::modalDialogsAllowed())
            return wxID_NONE;
        ADD_FAILURE() << "unexpected modal dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

// GTK and the libraries under it keep caches for the life of the process that
// they never free (font lists, the session bus, type data); what they hold at
// exit is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n";
}

// The program's windows under the display CTest allotted, or DISPLAY, with
// the toolkit's user folders in the run's own (ToolkitFolders). The image
// handlers are the program's three. Log messages go to standard error,
// never to a log window.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::optional<int> code = TestSupport::runChildRoleIfAsked(argc, argv))
        return *code;
    const bool deathTestChild = TestSupport::RunFolders::isDeathTestChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const TestSupport::DisplayAllotment display;
    if (!display.ok())
    {
        fprintf(stderr, "%s\n", display.why().c_str());
        return 1;
    }
    // Made once the display is had: a program killed while it waits for
    // the display leaves nothing.
    const TestSupport::RunFolders folders(deathTestChild);
    if (!folders.ok())
        return 1;
    // Lives until the toolkit is cleaned up, below.
    const TestSupport::ToolkitFolders toolkitFolders;
    if (!toolkitFolders.ok())
    {
        fprintf(stderr, "the toolkit's user folders were fixed before the test program could choose them\n");
        return 1;
    }

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "no display for the GUI tests\n");
        return 1;
    }
    wxSetAssertHandler(failOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    UnexpectedDialogHook hook;
    hook.Register();

    const int result = RUN_ALL_TESTS();

    hook.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
