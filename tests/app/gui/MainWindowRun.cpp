#include "tests/app/gui/MainWindowRun.h"

#include "tests/support/gui/EventLoop.h"

#include <wx/grid.h>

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
    char current[4096];
    FOldDir = ::getcwd(current, sizeof(current)) ? current : "/";
    if (::chdir(FDir.path().c_str()) != 0)
        FOldDir.clear();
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
    FApp.reset();
    wxApp::SetInstance(FTestApp);
    if (!FOldDir.empty() && ::chdir(FOldDir.c_str()) != 0)
        FOldDir.clear();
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

void MainWindowRun::exit()
{
    if (FExited)
        return;
    FExited = true;
    if (applicationController != nullptr)
        applicationController->closeSplash();
    delete frame();
    FApp->OnExit();
}

} // namespace MainTest
