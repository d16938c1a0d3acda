// The worker over device doubles behind the device seam: what it opens for a
// format, how it reports a refused open, and how fast Cancel ends a run on a
// slow device while the GUI side keeps ticking.

#include "app/Operation/PatternOperations.h"
#include "tests/app/Operation/OperationTestKit.h"
#include "tests/app/Operation/WorkerKit.h"
#include "tests/support/CapturingDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{

using namespace Operations;
using OperationTests::DeviceEventLog;
using Clock = std::chrono::steady_clock;

// A format: ticks a few times and keeps the handle each tick was given.
class FormatDouble : public Operation
{
public:
    explicit FormatDouble(const std::string& device) : Operation(okRepairFormat, device) {}
    ErrorCodes::EResult begin(KIVDevice*) override { return ErrorCodes::resOK; }
    bool tick(int device) override
    {
        FHandles.push_back(device);
        return FHandles.size() < 3;
    }
    void end() override {}
    std::vector<int> FHandles;
};

// Notes when each operation's finish reached the GUI side.
class FinishClock : public OperationManagerEventHandler
{
public:
    void onOperationAdded(Operation&) override {}
    void onOperationRemoved(Operation&) override {}
    void onOperationProgress(Operation&) override {}
    bool onOperationFinished(Operation& operation) override
    {
        FFinished[operation.getId()] = Clock::now();
        return true;
    }
    bool onOperationStarted(Operation&) override { return true; }
    void onAllOperationsFinished() override {}
    std::map<std::string, Clock::time_point> FFinished;
};

TEST(WorkerSeam, AFormatOpensNothingAndTicksWithTheInvalidHandle)
{
    OperationTests::WorkerDevices devices;
    devices.addDisk("PD:disk", "/dev/kiv-no-such-node", 1u << 20);
    devices.addVolume("LD:vol", "/dev/kiv-no-such-node1", 1u << 20);
    OperationManager manager;
    manager.setDeviceResolver(devices.resolver());
    auto* onDisk = new FormatDouble("PD:disk");
    auto* onVolume = new FormatDouble("LD:vol");
    manager.add(onDisk);
    manager.add(onVolume);
    DeviceEventLog log;
    Platform::ScopedDeviceIo seam(log);
    manager.start();
    OperationTests::runToEnd(manager);
    for (const FormatDouble* format : {onDisk, onVolume})
    {
        EXPECT_EQ(format->getStatus().state, osCompleted);
        EXPECT_EQ(format->FHandles, (std::vector<int>{-1, -1, -1}));
    }
    EXPECT_TRUE(log.FEvents.empty());
    EXPECT_TRUE(manager.devicesChanged()) << "a format rewrites its volume on its own";
}

// The refused open's log line names the errno of the open, not whatever the
// logging in between left in errno.
TEST(WorkerSeam, ARefusedOpenIsReportedWithItsOwnErrno)
{
    OperationTests::WorkerDevices devices;
    devices.addVolume("LD:vol", "/dev/kiv-refused", 1u << 20);
    OperationManager manager;
    manager.setDeviceResolver(devices.resolver());
    auto* write = new OperationBenchmarkSequentialWrite("LD:vol");
    write->maxMB = 1;
    manager.add(write);
    DeviceEventLog log;
    log.FOpenScript = [](const std::string&, int) {
        errno = ENOENT;
        return -EROFS;
    };
    Platform::ScopedDeviceIo seam(log);
    TestSupport::ScopedLogCapture capture;
    manager.start();
    OperationTests::runToEnd(manager);
    EXPECT_EQ(write->getStatus().state, osFailed);
    EXPECT_EQ(write->getStatus().result, ErrorCodes::resReadOnly);
    EXPECT_TRUE(capture.contains("open /dev/kiv-refused: " + std::to_string(EROFS) + " ("));
    EXPECT_FALSE(capture.contains("open /dev/kiv-refused: " + std::to_string(ENOENT) + " ("));
    EXPECT_FALSE(manager.devicesChanged()) << "nothing was unmounted";
}

// A slow disk (20 ms a request) under a benchmark of 1024 one-block requests
// per tick: Cancel returns at once, every tick stays short, and the run ends
// within one request plus 250 ms, the later operation still pending.
TEST(WorkerSeam, CancelEndsARunOnASlowDeviceWithinOneRequestAndAQuarterSecond)
{
    constexpr auto request = std::chrono::milliseconds(20);
    OperationTests::MemoryDeviceIo memory(2u << 20);
    memory.FScript = [&](const OperationTests::MemoryDeviceIo::Transfer&) {
        std::this_thread::sleep_for(request);
        return int64_t{-2};
    };
    OperationTests::WorkerDevices devices;
    devices.addDisk("PD:slow", "/dev/kiv-slow", 2u << 20);
    OperationManager manager;
    manager.setDeviceResolver(devices.resolver());
    FinishClock clock;
    manager.addListener(&clock);
    auto* slow = new OperationBenchmarkSequentialRead("PD:slow");
    slow->blocksPerOperation = 1;
    slow->maxMB = 1;
    auto* later = new OperationBenchmarkSequentialRead("PD:slow");
    later->maxMB = 1;
    manager.add(slow);
    manager.add(later);
    Platform::ScopedDeviceIo seam(memory);

    Clock::duration longestTick{};
    auto tick = [&] {
        const Clock::time_point before = Clock::now();
        manager.tick();
        longestTick = std::max(longestTick, Clock::now() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    manager.start();
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    while (slow->getStatus().state != osRunning && Clock::now() < limit)
        tick();
    ASSERT_EQ(slow->getStatus().state, osRunning);
    ASSERT_EQ(slow->getOperationsPerTick(), 1024) << "the case needs a tick of many requests";
    for (int i = 0; i < 10; ++i)
        tick(); // some requests of the first tick are done

    const Clock::time_point cancelledAt = Clock::now();
    manager.cancel();
    const Clock::duration cancelCall = Clock::now() - cancelledAt;
    EXPECT_TRUE(manager.isRunning()) << "the run ends on a later tick";
    while (manager.isRunning() && Clock::now() < limit)
        tick();
    ASSERT_FALSE(manager.isRunning());

    EXPECT_LT(cancelCall, std::chrono::milliseconds(10)) << "Cancel never waits for the worker";
    EXPECT_LT(longestTick, std::chrono::milliseconds(15)) << "a tick only copies what the worker published";
    ASSERT_EQ(clock.FFinished.count(slow->getId()), 1u);
    EXPECT_LT(clock.FFinished[slow->getId()] - cancelledAt, request + std::chrono::milliseconds(250));
    const OperationStatus status = slow->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resCancelled);
    EXPECT_GT(status.ioByteCount, 0u) << "what was done before Cancel shows";
    EXPECT_LT(status.ioByteCount, 1024u * 512u);
    EXPECT_EQ(later->getStatus().state, osPending);
    EXPECT_EQ(clock.FFinished.count(later->getId()), 0u);
}

} // namespace
