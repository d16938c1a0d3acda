/*
 * Runs the real application object inside a test process, lets the test drive its window and takes
 * it down again. Both constructors put the program's content into the temporary folder and then
 * call start(), which makes that folder the working directory before OnInit, so the content has to
 * be written first. exit() does its work once only, which lets a test end the program itself and
 * the destructor call it again. The free functions at the end operate widgets, either by simulated
 * mouse input or by events built by hand.
 */
#include "tests/app/gui/MainWindowRun.h"

#include "core/File.h"
#include "core/FileContent.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "tests/support/gui/EventLoop.h"

#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/uiaction.h>

#include <filesystem>

#include <unistd.h>

namespace MainTest
{

MainWindowRun::MainWindowRun(std::vector<TestSupport::OEMSetting> oem, std::map<std::string, std::string> texts,
                             AppTest::DeviceScript deviceScript)
    : script(std::move(deviceScript)), FHome("HOME", FDir.file("home").c_str()),
      FConfig("XDG_CONFIG_HOME", FDir.file("config").c_str()), FData("XDG_DATA_HOME", FDir.file("data").c_str()),
      FLanguage("LANGUAGE", "en")
{
    writeProgramContent(FDir.path(), oem, texts);
    start();
}

MainWindowRun::MainWindowRun(const BuiltContent& content, AppTest::DeviceScript deviceScript)
    : script(std::move(deviceScript)), FHome("HOME", FDir.file("home").c_str()), FConfig("XDG_CONFIG_HOME", FDir.file("config").c_str()),
      FData("XDG_DATA_HOME", FDir.file("data").c_str()), FLanguage("LANGUAGE", "en")
{
    // The shipped data names a single instance: a test holding that name
    // would end itself as a later copy, or signal a running program.
    OEMRoot oem;
    Files::File in(content.folder + "/KIV.OEM");
    if (in.open(false, false) && loadOEMBlob(oem, in) && oem.root()->hasGroup("Settings"))
    {
        OEM::Group* settings = oem.root()->group(std::string("Settings"));
        settings->removeValue("SingleInstanceID");
        if (content.debugLog && settings->hasValue("DebugLogDefault"))
            settings->value(std::string("DebugLogDefault"))->setBool(true);
    }
    Files::File out(FDir.file("KIV.OEM"));
    if (out.create(false))
        saveOEMBlob(oem, out);
    // With an error_code the copy does not throw when the lng folder is absent or unreadable, so
    // start() is reached all the same.
    std::error_code error;
    std::filesystem::copy(content.folder + "/lng", FDir.file("lng"), std::filesystem::copy_options::recursive, error);
    start();
}

void MainWindowRun::start()
{
    char current[4096];
    // FOldDir is the way back for the destructor. It is emptied when the change of directory
    // fails, because then there is nothing to undo.
    FOldDir = ::getcwd(current, sizeof(current)) ? current : "/";
    if (::chdir(FDir.path().c_str()) != 0)
        FOldDir.clear();
    // Constructing a wxApp registers it as the global instance, so the test's own app is
    // remembered first and put back right after.
    FTestApp = wxApp::GetInstance();
    FApp = std::make_unique<KIVApp>();
    wxApp::SetInstance(FTestApp);
    FApp->OnInit();
    if (script && applicationController != nullptr)
        applicationController->setDeviceManagerFactory([this] {
            auto* manager = new AppTest::ScriptedDeviceManager;
            manager->onRescan = [this](AppTest::ScriptedDeviceManager& scripted) {
                ++FRescans;
                script(scripted);
            };
            return manager;
        });
}

MainWindowRun::~MainWindowRun()
{
    exit();
    // The app's destructor clears the global wx instance, so the test's app is set again only
    // after it. Leaving the folder comes before FDir is destroyed with the other members.
    FApp.reset();
    wxApp::SetInstance(FTestApp);
    if (!FOldDir.empty() && ::chdir(FOldDir.c_str()) != 0)
        FOldDir.clear();
}

std::string MainWindowRun::debugLog() const
{
    std::string text;
    Files::readFileContent(FDir.file("home/kivapx-debug.log"), text);
    return text;
}

KIVMain* MainWindowRun::frame() const
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* main = dynamic_cast<KIVMain*>(window); main != nullptr && !main->IsBeingDeleted())
            return main;
    return nullptr;
}

bool MainWindowRun::waitForDeviceList()
{
    return TestSupport::runEventLoopUntil([this] { return frame() != nullptr && !frame()->isDeviceListChanged(); },
                                          20000);
}

int MainWindowRun::exit()
{
    if (FExited)
        return -1;
    FExited = true;
    if (applicationController != nullptr)
        applicationController->closeSplash();
    // A plain delete removes the frame at once, whereas Destroy() would leave it to a later idle
    // pass, after OnExit. A null frame is fine here.
    delete frame();
    return FApp->OnExit();
}

void clickGridRow(wxGrid& grid, int row)
{
    grid.MakeCellVisible(row, 0);
    TestSupport::runEventLoopFor(20);
    // CellToRect ignores scrolling, so the position is corrected before it becomes a screen point.
    // A cell at y 400 and 20 high, in a grid scrolled by 300, is clicked at y 100 + 10 = 110 of
    // the grid window.
    const wxRect cell = grid.CellToRect(row, 0);
    const wxPoint centre = grid.GetGridWindow()->ClientToScreen(grid.CalcScrolledPosition(cell.GetPosition()) +
                                                                wxPoint(cell.width / 2, cell.height / 2));
    wxUIActionSimulator simulator;
    simulator.MouseMove(centre);
    TestSupport::runEventLoopFor(50);
    simulator.MouseClick();
    TestSupport::runEventLoopFor(100);
}

void tick(wxCheckBox* box, bool value)
{
    // SetValue changes the box without sending an event, so the handler hears of it only through
    // the event made here.
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value ? 1 : 0);
    box->HandleWindowEvent(event);
}

void press(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

} // namespace MainTest
