// Runs the program's own start-up (KIVApp) in this process on the machine's
// devices and records the controller's timer ticks: the largest gap while the
// main window's first idle event rescans the devices, and while a run started
// with Start reads a disk (the three diagnostic reads).
//
//   kiv_program_ticks CONTENT-FOLDER DEVICE-NODE
//
// CONTENT-FOLDER holds KIV.OEM and lng/ (the build's share/kivapx); the run
// takes copies of them in a fresh start-up folder with fresh settings.

#include "app/KIVController.h"
#include "app/Operation/PatternOperations.h"
#include "app/gui/KIVApp.h"
#include "app/gui/KIVMain.h"
#include "devices/Device.h"
#include "framework/ControllerEventHandler.h"

#include <wx/bmpbuttn.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

double nowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

class TickRecorder : public Application::GUIControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override { ticks.push_back(nowMilliseconds()); }

    // The largest gap over [start, end], the window's edges counting as ticks.
    double largestGap(double start, double end) const
    {
        double previous = start;
        double largest = 0;
        for (const double tick : ticks)
            if (tick >= start && tick <= end)
            {
                largest = std::max(largest, tick - previous);
                previous = tick;
            }
        return std::max(largest, end - previous);
    }

    std::vector<double> ticks;
};

bool runLoopUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const double end = nowMilliseconds() + timeoutMilliseconds;
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || nowMilliseconds() > end)
            loop.Exit();
    });
    check.Start(5);
    loop.Run();
    return done();
}

KIVMain* mainWindow()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<KIVMain*>(window))
            return frame;
    return nullptr;
}

KIVDevice* diskAt(const std::string& node)
{
    for (int index = 0; index < applicationController->getDeviceCount(); ++index)
    {
        KIVDevice* device = applicationController->getDevice(index);
        if (device->getPath() == node && device->getDevice()->getDeviceClass() == Devices::dcPhysical)
            return device;
    }
    return nullptr;
}

template <class Leaf>
void queueRead(const std::string& identifier)
{
    auto* operation = new Leaf(identifier);
    operation->blocksPerOperation = 128;
    operation->maxSeconds = 2;
    applicationController->getOperationManager().add(operation);
}

int measure(const std::string& node)
{
    KIVMain* frame = mainWindow();
    if (frame == nullptr)
        return 2;
    TickRecorder recorder;
    applicationController->closeSplash();
    const double scanStart = nowMilliseconds();
    if (!runLoopUntil([frame] { return !frame->isDeviceListChanged(); }, 60000))
        return 2;
    const double scanEnd = nowMilliseconds();
    std::printf("devices listed: %d\n", applicationController->getDeviceCount());

    KIVDevice* disk = diskAt(node);
    if (disk == nullptr)
    {
        std::fprintf(stderr, "kiv_program_ticks: %s is not listed (KIVAPX_INCLUDE_LOOP=1?)\n", node.c_str());
        return 2;
    }
    queueRead<Operations::OperationDiagnosticSequentialRead>(disk->getIdentifier());
    queueRead<Operations::OperationDiagnosticRandomRead>(disk->getIdentifier());
    queueRead<Operations::OperationDiagnosticButterflyRead>(disk->getIdentifier());
    runLoopUntil([] { return false; }, 200);
    const double runStart = nowMilliseconds();
    wxCommandEvent start(wxEVT_BUTTON, KIVMain::startButtonId);
    frame->button(mbStart)->GetEventHandler()->ProcessEvent(start);
    Operations::OperationManager& manager = applicationController->getOperationManager();
    runLoopUntil([&manager] { return !manager.isRunning(); }, 120000);
    const double runEnd = nowMilliseconds();

    std::printf("%-28s %12s %16s\n", "stretch", "length (ms)", "largest gap (ms)");
    std::printf("%-28s %12.1f %16.1f\n", "first-idle rescan", scanEnd - scanStart,
                recorder.largestGap(scanStart, scanEnd));
    std::printf("%-28s %12.1f %16.1f\n", "run started with Start", runEnd - runStart,
                recorder.largestGap(runStart, runEnd));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: kiv_program_ticks CONTENT-FOLDER DEVICE-NODE\n");
        return 2;
    }
    const std::string content = argv[1];
    char folder[] = "/tmp/kiv-program-ticks.XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 2;
    std::error_code error;
    std::filesystem::copy_file(content + "/KIV.OEM", std::string(folder) + "/KIV.OEM", error);
    std::filesystem::copy(content + "/lng", std::string(folder) + "/lng", std::filesystem::copy_options::recursive,
                          error);
    if (error || ::chdir(folder) != 0)
    {
        std::fprintf(stderr, "kiv_program_ticks: cannot copy the content of %s\n", content.c_str());
        return 2;
    }
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KIVAPX_REGISTRY_DIR"})
        ::setenv(variable, (std::string(folder) + "/" + variable).c_str(), 1);

    wxApp::SetInstance(new KIVApp);
    int status = 2;
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit())
    {
        status = measure(argv[2]);
        delete mainWindow();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    std::filesystem::remove_all(folder, error);
    return status;
}
