// Runs the program's controller against the machine's devices and measures
// the gaps between its timer ticks: during a refresh from inside the event
// loop, during an idle stretch as long, and once during a rescan made on the
// GUI thread itself. Exits 1 when the worst refresh held the ticks back too
// long.
//
//   kiv_rescan_ticks [PAIRS]     (15 when not given, at least 15)

#include "app/KIVController.h"
#include "core/File.h"
#include "devices/DeviceManager.h"
#include "oem/OEMRoot.h"
#include "tools/tickgaps/TickGaps.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double gapLimitMilliseconds = 100.0;

constexpr int minimumPairs = 15;
constexpr int timerMilliseconds = 20;

using TickGaps::nowMilliseconds;

class TickRecorder : public KIVController
{
public:
    void onTimer() override
    {
        ticks.push_back(nowMilliseconds());
        KIVController::onTimer();
    }

    std::vector<double> ticks;
};

// Lets the event loop run for a while: ticks, paints, everything.
void runLoopFor(double milliseconds)
{
    wxGUIEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(std::max(1, static_cast<int>(milliseconds)));
    loop.Run();
}

std::vector<uint8_t> iconPng()
{
    wxImage image(16, 16);
    image.SetRGB(wxRect(0, 0, 16, 16), 40, 90, 160);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<uint8_t> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

OEM::Group* groupAt(OEM::Group* group, const std::string& path)
{
    size_t begin = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', begin))
    {
        const std::string name = path.substr(begin, slash - begin);
        group = group->hasGroup(name) ? group->group(name) : group->addGroup(name);
        begin = slash + 1;
    }
    return group;
}

void addValue(OEMRoot& oem, const std::string& path, const OEMPayload& payload)
{
    groupAt(oem.root(), path)->addValue(path.substr(path.rfind('/') + 1), payload);
}

// Every disk and volume type listed, one icon for all.
bool writeOEMFile(const std::string& path)
{
    OEMRoot oem;
    addValue(oem, "Settings/AppDataPath", OEMPayload("KIVAPX\\RescanTicks"));
    addValue(oem, "Settings/Translation/LanguagePreference", OEMPayload("en,any"));
    for (const char* type : {"Unknown", "FixedDisk", "RemovableDisk", "CDDVD", "Floppy", "Other"})
    {
        addValue(oem, std::string("Settings/Devices/IncludePhysical") + type, OEMPayload(true));
        addValue(oem, std::string("Settings/Devices/IncludeLogical") + type, OEMPayload(true));
    }
    const std::vector<uint8_t> png = iconPng();
    addValue(oem, "UI/Config/DeviceList/Icons/Any/Image", OEMPayload(png.data(), png.size()));
    Files::File file(path);
    return file.create(false) && saveOEMBlob(oem, file);
}

int measure(int pairs)
{
    TickRecorder controller;
    runLoopFor(200);
    controller.refreshDevices(); // the first scan fills the wrappers
    std::printf("devices listed: %d\n", controller.getDeviceCount());
    std::printf("%-6s %18s %18s\n", "pair", "rescan gap (ms)", "idle gap (ms)");

    std::vector<double> rescanGaps;
    std::vector<double> idleGaps;
    // The idle stretch lasts as long as the latest rescan.
    double rescanLength = 0;
    for (int pair = 0; pair < pairs; ++pair)
    {
        // Which side goes first alternates, so neither always follows the other.
        const bool rescanFirst = pair % 2 == 0;
        double rescanStart = 0;
        double rescanEnd = 0;
        double idleStart = 0;
        double idleEnd = 0;
        for (const bool rescan : {rescanFirst, !rescanFirst})
        {
            if (rescan)
            {
                wxGUIEventLoop loop;
                wxTheApp->CallAfter([&] {
                    rescanStart = nowMilliseconds();
                    controller.refreshDevices();
                    rescanEnd = nowMilliseconds();
                    loop.Exit();
                });
                loop.Run();
                rescanLength = rescanEnd - rescanStart;
                continue;
            }
            idleStart = nowMilliseconds();
            runLoopFor(rescanLength);
            idleEnd = nowMilliseconds();
        }
        // The gap across a stretch's end needs the tick after it.
        runLoopFor(2 * timerMilliseconds);
        rescanGaps.push_back(TickGaps::largestGap(controller.ticks, rescanStart, rescanEnd));
        idleGaps.push_back(TickGaps::largestGap(controller.ticks, idleStart, idleEnd));
        std::printf("%-6d %18.1f %18.1f%s\n", pair + 1, rescanGaps.back(), idleGaps.back(),
                    rescanFirst ? "" : "   (idle first)");
    }
    const TickGaps::Summary rescans = TickGaps::summarise(rescanGaps);
    const TickGaps::Summary idles = TickGaps::summarise(idleGaps);
    std::printf("%-6s %18.1f %18.1f\n", "median", rescans.median, idles.median);
    std::printf("%-6s %18.1f %18.1f\n", "p95", rescans.percentile95, idles.percentile95);
    std::printf("%-6s %18.1f %18.1f\n", "worst", rescans.worst, idles.worst);

    // For reference: the same rescan on the GUI thread holds every tick back.
    runLoopFor(100);
    const double before = controller.ticks.empty() ? nowMilliseconds() : controller.ticks.back();
    controller.getDeviceManager()->rescanDevices();
    const size_t count = controller.ticks.size();
    while (controller.ticks.size() == count)
        runLoopFor(5);
    std::printf("rescan on the GUI thread: gap %.1f ms\n", controller.ticks[count] - before);

    std::printf("target: worst gap during a refresh <= %.0f ms: %s (worst %.1f ms, p95 %.1f ms, %d pairs)\n",
                gapLimitMilliseconds, rescans.worst <= gapLimitMilliseconds ? "met" : "NOT met", rescans.worst,
                rescans.percentile95, pairs);
    return rescans.worst > gapLimitMilliseconds ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : minimumPairs;
    if (pairs < minimumPairs)
    {
        std::fprintf(stderr, "usage: kiv_rescan_ticks [PAIRS]   (PAIRS >= %d)\n", minimumPairs);
        return 2;
    }
    char folder[] = "/tmp/kiv-rescan-ticks.XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0)
    {
        std::perror("kiv_rescan_ticks: working folder");
        return 2;
    }
    ::setenv("HOME", folder, 1);
    ::setenv("XDG_DATA_HOME", folder, 1);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "kiv_rescan_ticks: no display\n");
        return 2;
    }
    wxInitAllImageHandlers();
    int status = 2;
    if (writeOEMFile(std::string(folder) + "/KIV.OEM"))
        status = measure(pairs);
    else
        std::fprintf(stderr, "kiv_rescan_ticks: cannot write the OEM file\n");
    wxEntryCleanup();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
