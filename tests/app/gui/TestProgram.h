#pragma once

#include "app/KIVController.h"
#include "app/gui/KIVApp.h"
#include "app/gui/KIVMain.h"
#include "tests/app/TestKIVController.h"
#include "tests/app/gui/ProgramContent.h"
#include "tests/support/ControllerSandbox.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxGrid;

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MainTest
{

// The program's own start-up in this process: KIVApp::OnInit in the
// sandbox's start-up folder. With a device script the controller's rescans
// (the first idle one included) list scripted devices instead of the
// machine's.
class TestProgram
{
public:
    explicit TestProgram(AppTest::DeviceScript script = {});
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    KIVApp& app() { return *FApp; }
    KIVMain* frame() const;
    KIVController& controller() const { return *applicationController; }
    // How often the scripted devices were rescanned.
    int rescans() const { return FRescans; }
    // The debug log's text so far (empty unless the content turned it on).
    std::string debugLog() const;
    // Runs the event loop until the first idle rebuild has filled the grid.
    bool waitForDeviceList();
    // Ends the program as its event loop would: frame gone, then OnExit,
    // whose answer it gives.
    int exit();

private:
    AppTest::DeviceScript FScript;
    wxAppConsole* FTestApp = nullptr;
    std::unique_ptr<KIVApp> FApp;
    bool FExited = false;
    int FRescans = 0;
};

using ProgramSandbox = TestSupport::ControllerSandbox<TestProgram>;

// KIV.OEM and lng/en.lng written by the test.
TestSupport::SandboxContent programContent(std::vector<TestSupport::OEMSetting> oem = mainWindowOEM("MainWindowTest"),
                                           std::map<std::string, std::string> texts = mainWindowTexts());

// Copies of the built KIV.OEM (without its single-instance name) and lng
// folder.
struct BuiltContent
{
    std::string folder;
    // The copy turns the debug log on (home/kivapx-debug.log), so that a
    // test reads every line of the run, start-up included.
    bool debugLog = false;
};
TestSupport::SandboxContent builtContent(const BuiltContent& content);

// A real click on the middle of the grid's row.
void clickGridRow(wxGrid& grid, int row);
// Whether the row's whole height lies in the grid's client area (the one
// column may reach under the vertical scroll bar).
bool rowShown(const wxGrid& grid, int row);

// The box set as a click sets it, with its event.
void tick(wxCheckBox* box, bool value);
// The button's click event.
void press(wxWindow* button);

// The running modal dialog of that class, or null.
template <class Dialog>
Dialog* openDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog != nullptr && dialog->IsModal())
            return dialog;
    return nullptr;
}

} // namespace MainTest
