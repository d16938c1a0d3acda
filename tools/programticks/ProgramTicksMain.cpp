// Runs the program's own start-up (KIVApp) in this process on the machine's
// devices and records the controller's timer ticks: the largest gap while the
// main window's first idle event rescans the devices, then over RUNS runs the
// largest gap of each, its worst and 95th percentile: runs started with Start
// that read a disk (the three diagnostic reads), or with --rescans presses
// of Rescan, each until the window's device list is rebuilt.
//
//   kiv_program_ticks CONTENT-FOLDER DEVICE-NODE [RUNS]
//   kiv_program_ticks --rescans CONTENT-FOLDER [RUNS]
//
// RUNS is 15 when not given, at least 15. CONTENT-FOLDER holds KIV.OEM and
// lng/ (the build's share/kivapx); the program takes copies of them in a
// fresh start-up folder with fresh settings. Exits 1 when the worst gap is
// above its target: 50 ms during a run, 100 ms during a rescan.

#include "app/KIVController.h"
#include "app/Operation/PatternOperations.h"
#include "app/gui/KIVApp.h"
#include "app/gui/KIVMain.h"
#include "devices/Device.h"
#include "framework/ControllerEventHandler.h"
#include "tools/tickgaps/TickGaps.h"

#include <wx/bmpbuttn.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using TickGaps::nowMilliseconds;

constexpr int minimumRuns = 15;
constexpr double runTargetMilliseconds = 50;
constexpr double rescanTargetMilliseconds = 100;

class TickRecorder : public Application::GUIControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override { ticks.push_back(nowMilliseconds()); }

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

// A second per read keeps fifteen runs of three reads within a minute.
template <class Leaf>
void queueRead(const std::string& identifier)
{
    auto* operation = new Leaf(identifier);
    operation->blocksPerOperation = 128;
    operation->maxSeconds = 1;
    applicationController->getOperationManager().add(operation);
}

void press(KIVMain& frame, EMainButton button, wxWindowID id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    frame.button(button)->GetEventHandler()->ProcessEvent(click);
}

// A stretch of time whose largest gap counts once the tick after it came.
struct Stretch
{
    double start = 0;
    double end = 0;
};

// Prints the runs' gaps and judges the worst; the exit status.
int report(const char* what, const TickRecorder& recorder, const std::vector<Stretch>& stretches, double target)
{
    runLoopUntil([] { return false; }, 100); // the tick after the last stretch
    std::vector<double> gaps;
    double length = 0;
    for (const Stretch& stretch : stretches)
    {
        gaps.push_back(TickGaps::largestGap(recorder.ticks, stretch.start, stretch.end));
        length += stretch.end - stretch.start;
    }
    const TickGaps::Summary summary = TickGaps::summarise(gaps);
    std::printf("%-28s %6zu %12.1f %10.1f %10.1f %10.1f\n", what, stretches.size(),
                length / static_cast<double>(stretches.size()), summary.median, summary.percentile95, summary.worst);
    std::printf("target: worst gap %s <= %.0f ms: %s\n", what, target, summary.worst <= target ? "met" : "NOT met");
    return summary.worst <= target ? 0 : 1;
}

int measure(const std::string& node, bool rescans, int runs)
{
    KIVMain* frame = mainWindow();
    if (frame == nullptr)
        return 2;
    TickRecorder recorder;
    applicationController->closeSplash();
    Stretch scan{nowMilliseconds(), 0};
    if (!runLoopUntil([frame] { return !frame->isDeviceListChanged(); }, 60000))
        return 2;
    scan.end = nowMilliseconds();
    std::printf("devices listed: %d\n", applicationController->getDeviceCount());

    std::vector<Stretch> stretches;
    if (rescans)
    {
        for (int run = 0; run < runs; ++run)
        {
            runLoopUntil([] { return false; }, 200);
            Stretch stretch{nowMilliseconds(), 0};
            press(*frame, mbRescan, KIVMain::rescanButtonId);
            if (!runLoopUntil([frame] { return !frame->isDeviceListChanged(); }, 60000))
                return 2;
            stretch.end = nowMilliseconds();
            stretches.push_back(stretch);
        }
    }
    else
    {
        KIVDevice* disk = diskAt(node);
        if (disk == nullptr)
        {
            std::fprintf(stderr, "kiv_program_ticks: %s is not listed (KIVAPX_INCLUDE_LOOP=1?)\n", node.c_str());
            return 2;
        }
        const std::string identifier = disk->getIdentifier();
        Operations::OperationManager& manager = applicationController->getOperationManager();
        for (int run = 0; run < runs; ++run)
        {
            queueRead<Operations::OperationDiagnosticSequentialRead>(identifier);
            queueRead<Operations::OperationDiagnosticRandomRead>(identifier);
            queueRead<Operations::OperationDiagnosticButterflyRead>(identifier);
            runLoopUntil([] { return false; }, 200);
            Stretch stretch{nowMilliseconds(), 0};
            press(*frame, mbStart, KIVMain::startButtonId);
            runLoopUntil([&manager] { return !manager.isRunning(); }, 120000);
            stretch.end = nowMilliseconds();
            stretches.push_back(stretch);
        }
    }

    std::printf("%-28s %6s %12s %10s %10s %10s\n", "stretch (largest gaps, ms)", "runs", "length", "median", "p95",
                "worst");
    runLoopUntil([] { return false; }, 100);
    std::printf("%-28s %6d %12.1f %10.1f\n", "first-idle rescan", 1, scan.end - scan.start,
                TickGaps::largestGap(recorder.ticks, scan.start, scan.end));
    return rescans ? report("during a rescan", recorder, stretches, rescanTargetMilliseconds)
                   : report("during a run", recorder, stretches, runTargetMilliseconds);
}

} // namespace

int main(int argc, char** argv)
{
    const bool rescans = argc > 1 && std::strcmp(argv[1], "--rescans") == 0;
    const int first = rescans ? 2 : 1;
    const int fixed = rescans ? 1 : 2;
    const int runs = argc > first + fixed ? std::atoi(argv[first + fixed]) : minimumRuns;
    if (argc < first + fixed || argc > first + fixed + 1 || runs < minimumRuns)
    {
        std::fprintf(stderr,
                     "usage: kiv_program_ticks CONTENT-FOLDER DEVICE-NODE [RUNS]\n"
                     "       kiv_program_ticks --rescans CONTENT-FOLDER [RUNS]   (RUNS >= %d)\n",
                     minimumRuns);
        return 2;
    }
    const std::string content = argv[first];
    const std::string node = rescans ? std::string() : argv[first + 1];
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
        status = measure(node, rescans, runs);
        delete mainWindow();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    std::filesystem::remove_all(folder, error);
    return status;
}
