/*
 * Runs the real KIVApp inside a test process that already has a wxApp of its own. The content
 * functions return closures that fill a sandbox folder with KIV.OEM and the texts; the constructor
 * runs the program's OnInit, and exit, called by the test or by the destructor, takes it down. The
 * free functions work its windows with real clicks or hand-made events.
 */
#include "tests/app/gui/TestProgram.h"

#include "core/File.h"
#include "core/FileContent.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/grid.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace MainTest
{

TestSupport::SandboxContent programContent(std::vector<TestSupport::OEMSetting> oem,
                                           std::map<std::string, std::string> texts)
{
    return {.prepare = [oem = std::move(oem), texts = std::move(texts)](const TestSupport::TempDir& dir) {
        writeProgramContent(dir.path(), oem, texts);
    }};
}

TestSupport::SandboxContent builtContent(const BuiltContent& content)
{
    return {.prepare = [content](const TestSupport::TempDir& dir) {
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
        Files::File out(dir.file("KIV.OEM"));
        if (out.create(false))
            saveOEMBlob(oem, out);
        // With an error_code the copy reports failure without throwing, so a folder lacking lng
        // does not end the test here.
        std::error_code error;
        std::filesystem::copy(content.folder + "/lng", dir.file("lng"), std::filesystem::copy_options::recursive,
                              error);
    }};
}

TestProgram::TestProgram(AppTest::DeviceScript script) : FScript(std::move(script))
{
    // Constructing a wxApp makes it the global instance, so the test's own app is remembered first
    // and put back before OnInit runs.
    FTestApp = wxApp::GetInstance();
    FApp = std::make_unique<KIVApp>();
    wxApp::SetInstance(FTestApp);
    FApp->OnInit();
    if (FScript && applicationController != nullptr)
        applicationController->setDeviceManagerFactory([this] {
            // Both closures hold `this`, for the script and the count, so the program has to end
            // before this object does.
            auto* manager = new AppTest::ScriptedDeviceManager;
            manager->onRescan = [this](AppTest::ScriptedDeviceManager& scripted) {
                ++FRescans;
                FScript(scripted);
            };
            return manager;
        });
}

TestProgram::~TestProgram()
{
    exit();
    // Destroying a wxApp clears the global instance, so the test's app can only be set again after
    // the reset.
    FApp.reset();
    wxApp::SetInstance(FTestApp);
}

std::string TestProgram::debugLog() const
{
    std::string text;
    Files::readFileContent(std::string(std::getenv("HOME")) + "/kivapx-debug.log", text);
    return text;
}

KIVMain* TestProgram::frame() const
{
    // A frame waiting for its deletion is still listed among the top-level windows, hence the
    // IsBeingDeleted test.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* main = dynamic_cast<KIVMain*>(window); main != nullptr && !main->IsBeingDeleted())
            return main;
    return nullptr;
}

bool TestProgram::waitForDeviceList()
{
    return TestSupport::runEventLoopUntil([this] { return frame() != nullptr && !frame()->isDeviceListChanged(); },
                                          20000);
}

int TestProgram::exit()
{
    if (FExited)
        return -1;
    // Set before the teardown, so that the destructor's call after a test's own exit returns -1
    // and does nothing.
    FExited = true;
    if (applicationController != nullptr)
        applicationController->closeSplash();
    delete frame();
    return FApp->OnExit();
}

bool rowShown(const wxGrid& grid, int row)
{
    // CellToRect ignores scrolling. A 20 pixel row at y 100, scrolled by 90, is at 10 and needs a
    // client height of 30.
    const wxRect cell = grid.CellToRect(row, 0);
    int x = 0;
    int y = 0;
    grid.CalcScrolledPosition(cell.x, cell.y, &x, &y);
    return y >= 0 && y + cell.height <= grid.GetGridWindow()->GetClientSize().y;
}

void clickGridRow(wxGrid& grid, int row)
{
    grid.MakeCellVisible(row, 0);
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&grid));
    const wxRect cell = grid.CellToRect(row, 0);
    TestSupport::clickInto(*grid.GetGridWindow(),
                           grid.CalcScrolledPosition(cell.GetPosition()) + wxPoint(cell.width / 2, cell.height / 2));
}

void tick(wxCheckBox* box, bool value)
{
    // SetValue sends no event, so the handler runs only through the one built here.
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
