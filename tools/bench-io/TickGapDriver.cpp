// The controller's view of a run: a sequential read benchmark queued on the
// operation manager and run by its worker, while this main thread calls
// OperationManager::tick on a 20 ms timer as the application controller does.
// Cancel is pressed between two ticks once the run is half done, while the
// run is known to be under way: past the half, its worker waits for it.
//
//   kiv_bench_ticks NODE BLOCKS_PER_REQUEST MAX_MB
//
// Prints "max_gap_us= cancel_call_us= cancel_to_finish_us= cancel_to_end_us=
// ticks= cancelled_at=": the longest time between the starts of two ticks
// (the Cancel call included), how long Cancel itself took, the time from
// Cancel until the tick that delivered the operation's finish and until the
// tick that found the run over, the number of ticks, and the progress at
// Cancel.

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationManager.h"
#include "app/Operation/PatternOperations.h"
#include "core/Log.h"
#include "core/TimeValues.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/PhysicalDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace
{

using namespace Operations;

constexpr uint64_t timerUS = 20000;

// The run the controller cancels. A fast disk reads the whole range between
// two ticks of the timer, and Cancel pressed by the clock then meets a run
// that has already ended. So once its published progress is past the half,
// the worker waits before its next step until the controller has pressed
// Cancel, and Cancel meets a run under way on a fast machine as on a slow
// one. A controller that never cancels only delays the run's end.
class HeldPastTheHalf : public OperationBenchmarkSequentialRead
{
public:
    using OperationBenchmarkSequentialRead::OperationBenchmarkSequentialRead;

    bool tick(int device) override
    {
        if (getStatus().progress >= 0.5f)
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FCancelPressed.wait_for(lock, std::chrono::seconds(30), [this] { return FReleased; });
        }
        return OperationBenchmarkSequentialRead::tick(device);
    }

    // The controller has pressed Cancel.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FReleased = true;
        }
        FCancelPressed.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FCancelPressed;
    bool FReleased = false;
};

// Notes the first finish the GUI side is told of.
class FinishWatch : public OperationManagerEventHandler
{
public:
    void onOperationAdded(Operation&) override {}
    void onOperationRemoved(Operation&) override {}
    void onOperationProgress(Operation&) override {}
    bool onOperationFinished(Operation&) override
    {
        if (FFinishedUS == 0)
            FFinishedUS = Utils::monotonicMicroseconds();
        return true;
    }
    bool onOperationStarted(Operation&) override { return true; }
    void onAllOperationsFinished() override { FEndedUS = Utils::monotonicMicroseconds(); }

    uint64_t FFinishedUS = 0;
    uint64_t FEndedUS = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: kiv_bench_ticks NODE BLOCKS_PER_REQUEST MAX_MB\n");
        return 2;
    }
    Log::globalMinimumLevel = Log::levWarning;
    const std::string node = argv[1];

    Devices::Linux::DeviceManagerImpl devices;
    devices.setIncludeLoopDevices(true);
    if (devices.rescanDevices() != ErrorCodes::resOK)
    {
        std::fprintf(stderr, "kiv_bench_ticks: the rescan failed\n");
        return 1;
    }
    Devices::PhysicalDevice* disk = nullptr;
    for (uint32_t index = 0; index < devices.getPhysicalDeviceCount() && !disk; ++index)
        if (node == devices.getPhysicalDevice(index)->getUniquePath())
            disk = devices.getPhysicalDevice(index);
    if (!disk)
    {
        std::fprintf(stderr, "kiv_bench_ticks: no disk %s among the devices\n", node.c_str());
        return 1;
    }
    KIVPhysicalDevice wrapper(disk);

    OperationManager manager;
    manager.setDeviceResolver([&](const Operation&) { return &wrapper; });
    FinishWatch watch;
    manager.addListener(&watch);
    auto* run = new HeldPastTheHalf(wrapper.getIdentifier());
    run->blocksPerOperation = std::atoi(argv[2]);
    run->maxMB = std::atoi(argv[3]);
    manager.add(run);

    manager.start();
    // Gaps run from one tick to the next: the start is no tick.
    uint64_t previousUS = 0;
    uint64_t nextUS = Utils::monotonicMicroseconds();
    uint64_t maxGapUS = 0;
    uint64_t cancelledUS = 0;
    uint64_t cancelCallUS = 0;
    float cancelledAt = 0.0f;
    uint64_t ticks = 0;
    while (manager.isRunning())
    {
        // A timer that fell behind fires once, as a GUI timer does.
        nextUS = std::max(nextUS + timerUS, Utils::monotonicMicroseconds());
        const uint64_t waitUS = nextUS - std::min(nextUS, Utils::monotonicMicroseconds());
        std::this_thread::sleep_for(std::chrono::microseconds(waitUS));
        const uint64_t nowUS = Utils::monotonicMicroseconds();
        if (previousUS != 0)
            maxGapUS = std::max(maxGapUS, nowUS - previousUS);
        previousUS = nowUS;
        manager.tick();
        ++ticks;
        const OperationStatus status = run->getStatus();
        if (cancelledUS == 0 && status.state == osRunning && status.progress >= 0.5f)
        {
            cancelledAt = status.progress;
            cancelledUS = Utils::monotonicMicroseconds();
            manager.cancel();
            cancelCallUS = Utils::monotonicMicroseconds() - cancelledUS;
            run->release();
        }
    }
    const OperationStatus status = run->getStatus();
    if (cancelledUS == 0 || status.result != ErrorCodes::resCancelled || watch.FFinishedUS == 0)
    {
        std::fprintf(stderr, "kiv_bench_ticks: the run was not cancelled in the middle (%s, %s)\n",
                     operationStateName(status.state), ErrorCodes::resultName(status.result));
        return 1;
    }
    std::printf("max_gap_us=%llu cancel_call_us=%llu cancel_to_finish_us=%llu cancel_to_end_us=%llu ticks=%llu "
                "cancelled_at=%.3f\n",
                static_cast<unsigned long long>(maxGapUS), static_cast<unsigned long long>(cancelCallUS),
                static_cast<unsigned long long>(watch.FFinishedUS - cancelledUS),
                static_cast<unsigned long long>(watch.FEndedUS - cancelledUS), static_cast<unsigned long long>(ticks),
                static_cast<double>(cancelledAt));
    return 0;
}
