#pragma once

#include "app/KIVController.h"
#include "app/gui/KIVApp.h"
#include "app/gui/KIVMain.h"
#include "tests/app/KIVControllerRun.h"
#include "tests/app/gui/ProgramContent.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPaths.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxGrid;

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MainTest
{

// The program's own start-up in this process: KIVApp::OnInit in a temporary
// start-up folder holding the OEM data and the English texts, with home,
// settings, data and registry folders of its own. With a device script the
// controller's rescans (the first idle one included) list scripted devices
// instead of the machine's.
class MainWindowRun
{
public:
    // Copies of the built KIV.OEM (without its single-instance name) and lng
    // folder in the start-up folder.
    struct BuiltContent
    {
        std::string folder;
        // The copy turns the debug log on (home/kivapx-debug.log), so that a
        // test reads every line of the run, start-up included.
        bool debugLog = false;
    };
    explicit MainWindowRun(const BuiltContent& content, AppTest::DeviceScript script = {});
    explicit MainWindowRun(std::vector<TestSupport::OEMSetting> oem = mainWindowOEM("MainWindowTest"),
                           std::map<std::string, std::string> texts = mainWindowTexts(),
                           AppTest::DeviceScript script = {});
    ~MainWindowRun();
    MainWindowRun(const MainWindowRun&) = delete;
    MainWindowRun& operator=(const MainWindowRun&) = delete;

    KIVApp& app() { return *FApp; }
    KIVMain* frame() const;
    KIVController& controller() const { return *applicationController; }
    const std::string& folder() const { return FDir.path(); }
    // How often the scripted devices were rescanned.
    int rescans() const { return FRescans; }
    // The debug log's text so far (empty unless BuiltContent::debugLog).
    std::string debugLog() const;
    // Runs the event loop until the first idle rebuild has filled the grid.
    bool waitForDeviceList();
    // Ends the program as its event loop would: frame gone, then OnExit,
    // whose answer it gives.
    int exit();

    AppTest::DeviceScript script;

private:
    void start();

    TestSupport::TempDir FDir;
    TestSupport::TempRegistry FRegistry;
    TestSupport::ScopedEnvironment FHome;
    TestSupport::ScopedEnvironment FConfig;
    TestSupport::ScopedEnvironment FData;
    TestSupport::ScopedEnvironment FLanguage;
    std::string FOldDir;
    wxAppConsole* FTestApp = nullptr;
    std::unique_ptr<KIVApp> FApp;
    bool FExited = false;
    int FRescans = 0;
};

// A real click on the middle of the grid's row.
void clickGridRow(wxGrid& grid, int row);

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
