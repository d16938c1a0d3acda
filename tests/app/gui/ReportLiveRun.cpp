/*
 * Runs benchmark reads on a blank 1 GiB loop device and measures how long the controller's ticks
 * stay away meanwhile. The constructor attaches the device, rescans with the real device manager
 * and keeps the identifier of the disk found at the loop's path; while that identifier is empty, a
 * reason says why. A read is queued first, then the queue is started and the event loop turns
 * until the manager has stopped or the time is up.
 */
#include "tests/app/gui/ReportLiveRun.h"

#include "core/TimeValues.h"
#include "devices/DeviceManager.h"
#include "tests/support/gui/EventLoop.h"

#include <unistd.h>

namespace GuiTest
{

void TickGapRecorder::onTimer()
{
    const uint64_t now = Utils::monotonicMicroseconds();
    // Zero in FLast means no tick has come yet; without that test the first gap would be the whole
    // clock value.
    if (FLast != 0 && now - FLast > largestGapUS)
        largestGapUS = now - FLast;
    FLast = now;
}

LiveRun::LiveRun(std::vector<TestSupport::OEMSetting> oem, const std::string& strings) : FRun(std::move(oem), strings)
{
    if (::geteuid() != 0)
    {
        FReason = "needs root to attach a loop device";
        return;
    }
    FLoop = std::make_unique<TestSupport::BlankLoopDevice>(1024ull * 1024 * 1024);
    if (!FLoop->available())
    {
        FReason = FLoop->reason();
        return;
    }
    FRun.controller().setDeviceManagerFactory(&Devices::DeviceManager::create);
    FRun.rescan();
    for (int index = 0; index < FRun.controller().getDeviceCount(); ++index)
    {
        KIVDevice* device = FRun.controller().getDevice(index);
        // A volume can have the same path as its disk, so the path alone does not decide.
        if (device->getPath() == FLoop->path() && device->getDevice()->getDeviceClass() == Devices::dcPhysical)
            FDisk = device->getIdentifier();
    }
    if (FDisk.empty())
        FReason = "the loop device " + FLoop->path() + " is not listed";
}

Operations::OperationBenchmarkSequentialRead& LiveRun::addRead(int32_t seconds, int32_t megabytes)
{
    auto* read = new Operations::OperationBenchmarkSequentialRead(FDisk);
    read->maxSeconds = seconds;
    read->maxMB = megabytes;
    FRun.operations().add(read);
    return *read;
}

bool LiveRun::runPending(int timeoutMilliseconds)
{
    FRun.operations().start();
    return TestSupport::runEventLoopUntil([this] { return !FRun.operations().isRunning(); }, timeoutMilliseconds);
}

std::optional<double> LiveRun::largestGapDuringRead(TickGapRecorder& ticks, int32_t seconds)
{
    constexpr int twoTicksMilliseconds = 40;
    // A tick just before the read starts the first gap, whatever came before.
    TestSupport::runEventLoopFor(twoTicksMilliseconds);
    addRead(seconds);
    ticks.restart();
    // The read gets 18 seconds beyond its own limit: 2 seconds give a timeout of 20000 ms.
    if (!runPending(seconds * 1000 + 18000))
        return std::nullopt;
    // The gap in progress when the read ended ends with the next tick.
    TestSupport::runEventLoopFor(twoTicksMilliseconds);
    return static_cast<double>(ticks.largestGapUS) / 1000.0;
}

} // namespace GuiTest
