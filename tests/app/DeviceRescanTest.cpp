/*
 * Checks refreshDevices() while a slow scan runs on the helper thread: the GUI thread goes on
 * ticking and painting, holds a mouse click back until the refresh has returned, and starts no
 * second scan from within the first. SlowScript stands in for the slow hardware and flags when a
 * scan is under way, and TickHandler counts the controller's ticks and can run a step on each. The
 * script is passed with std::ref, so the test reads the same counters the helper thread writes.
 */
#include "app/KIVController.h"
#include "app/KIVControllerEventHandler.h"
#include "core/Thread.h"
#include "tests/app/TestKIVController.h"
#include "tests/support/gui/EventLoop.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <atomic>
#include <functional>

namespace
{

using AppTest::KIVSandbox;
using AppTest::kivContent;
using AppTest::ScriptedDeviceManager;

// Fixed disks and volumes are listed only when these two values are true; without them the
// refreshed list would be empty.
std::vector<TestSupport::OEMSetting> listedOEM()
{
    std::vector<TestSupport::OEMSetting> oem = AppTest::iconOEM();
    oem.push_back({"Settings/Devices/IncludePhysicalFixedDisk", OEMPayload(true)});
    oem.push_back({"Settings/Devices/IncludeLogicalFixedDisk", OEMPayload(true)});
    return oem;
}

// Runs a step on every controller tick.
class TickHandler : public KIVControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onDeviceListChanged() override {}
    void onTimer() override
    {
        ++ticks;
        if (step)
            step();
    }

    int ticks = 0;
    std::function<void()> step;
};

// A rescan that takes its time on the helper thread, with disks that come
// and go between scans.
struct SlowScript
{
    // Atomic because the helper thread writes these two while the GUI thread reads them.
    std::atomic<int> rescans{0};
    std::atomic<bool> inRescan{false};
    int generation = 0; // written on the GUI thread between refreshes only

    void operator()(ScriptedDeviceManager& manager)
    {
        inRescan = true;
        ++rescans;
        Threads::sleep(400);
        manager.addDisk("/dev/sda").common.blockCount = 100;
        // Generation 0 gives three devices, sda, sdb and sda1; generation 1 drops sdb and gives
        // two.
        if (generation % 2 == 0)
            manager.addDisk("/dev/sdb");
        manager.addVolume("/dev/sda1").mountPoints = {"/"};
        inRescan = false;
    }
};

TEST(DeviceRescan, GUIThreadKeepsTickingAndPaintingWhileTheHelperScans)
{
    KIVSandbox run(kivContent(listedOEM()));
    SlowScript slow;
    run->script = std::ref(slow);
    // Fills the list with generation 0, so that the paint handler has wrappers to draw while the
    // next scan runs.
    run->refreshDevices();

    wxFrame frame(nullptr, wxID_ANY, "Devices", wxDefaultPosition, wxSize(200, 120));
    int paintsDuringRescan = 0;
    frame.Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(&frame);
        // What the device grid does: every wrapper's variables and icon.
        for (int index = 0; index < run->getDeviceCount(); ++index)
        {
            Translation::VariableSet vars;
            run->getDevice(index)->exportVariables(vars);
            dc.DrawText(vars.find("Identifier"), 0, 12 * index);
            run->getDevice(index)->getIcon();
        }
        if (slow.inRescan)
            ++paintsDuringRescan;
    });
    frame.Show();
    // Lets the new frame settle before the measured refresh begins.
    TestSupport::runEventLoopFor(100);

    TickHandler ticker;
    ticker.step = [&] {
        // Only marks the frame as needing a paint; the paint event itself has to be handled during
        // the scan to be counted.
        frame.Refresh();
        run->refreshDevices(); // nested: must start nothing
    };
    run->registerEventHandler(&ticker);
    slow.generation = 1;
    const int rescansBefore = slow.rescans;
    run->refreshDevices();
    // The handler is a local object, so it is taken off the controller before it goes away.
    run->unregisterEventHandler(&ticker);

    // One more scan, although each tick called refreshDevices() again.
    EXPECT_EQ(slow.rescans, rescansBefore + 1);
    // 400 ms at a 20 ms period; a loaded machine may lose some.
    EXPECT_GE(ticker.ticks, 8);
    EXPECT_GT(paintsDuringRescan, 0);
    EXPECT_EQ(run->getDeviceCount(), 2);
}

TEST(DeviceRescan, UserInputWaitsUntilTheRefreshReturns)
{
    KIVSandbox run(kivContent(listedOEM()));
    SlowScript slow;
    run->script = std::ref(slow);
    wxFrame frame(nullptr, wxID_ANY, "Devices", wxDefaultPosition, wxSize(200, 120));
    frame.Show();
    TestSupport::runEventLoopFor(100);

    bool refreshing = false;
    bool clickedDuringRefresh = false;
    bool clicked = false;
    frame.Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) {
        clicked = true;
        clickedDuringRefresh = refreshing;
    });
    // Queued before the refresh starts, so the click is already waiting throughout the scan.
    // wxQueueEvent() takes over the event object.
    wxQueueEvent(&frame, new wxMouseEvent(wxEVT_LEFT_DOWN));
    refreshing = true;
    run->refreshDevices();
    refreshing = false;
    // Still undelivered once the refresh has returned; the event loop below then hands it over.
    EXPECT_FALSE(clicked);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return clicked; }, 30000));
    EXPECT_FALSE(clickedDuringRefresh);
}

TEST(DeviceRescan, RefreshFromInsideTheEventLoop)
{
    KIVSandbox run(kivContent(listedOEM()));
    SlowScript slow;
    run->script = std::ref(slow);
    TickHandler ticker;
    run->registerEventHandler(&ticker);
    bool done = false;
    // Runs the refresh from an event the loop is handling, so its own event processing is nested
    // in a running loop.
    wxTheApp->CallAfter([&] {
        run->refreshDevices();
        done = true;
    });
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return done; }, 30000));
    run->unregisterEventHandler(&ticker);
    EXPECT_GE(ticker.ticks, 8);
    // The generation stays 0, so sdb is there and three devices are listed.
    EXPECT_EQ(run->getDeviceCount(), 3);
}

} // namespace
