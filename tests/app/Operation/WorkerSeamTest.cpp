// The worker over device doubles behind the device seam: what it opens for a
// format, how it reports a refused open, how a failed last flush ends a write
// run, and how fast Cancel ends a run on a slow device while the GUI side
// keeps ticking.

#include "app/Operation/PatternOperations.h"
#include "tests/app/Operation/OperationTestKit.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/app/Operation/WorkerKit.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using namespace Operations;
using TestSupport::RecordingDeviceIo;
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
class FinishClock : public OperationTests::QuietListener
{
public:
    bool onOperationFinished(Operation& operation) override
    {
        FFinished[operation.getId()] = Clock::now();
        return true;
    }
    std::map<std::string, Clock::time_point> FFinished;
};

// Holds the worker inside a device request while the GUI side calls on the
// manager. A call that waited for the worker would keep the worker held
// until the hold gives up by itself, long after, and the hold tells it: no
// clock of the GUI side is read, so a busy machine cannot fail the case.
class RequestHold
{
public:
    // On the worker, at each request: waits while the hold is on.
    void pass()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FArrived = true;
        FChanged.notify_all();
        if (!FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return !FHeld; }))
            FOutlasted = true;
    }

    // Holds the next request and waits until the worker is in it.
    bool holdTheNextRequest()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FHeld = true;
        FArrived = false;
        return FChanged.wait_for(lock, std::chrono::seconds(30), [&] { return FArrived; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FHeld = false;
        FChanged.notify_all();
    }

    // Whether a request was held until the hold gave up.
    bool outlasted()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FOutlasted;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FHeld = false;
    bool FArrived = false;
    bool FOutlasted = false;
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
    RecordingDeviceIo log(RecordingDeviceIo::beKernel);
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
// logging in between left in errno, and it is the one line about the node:
// for a volume's claim, a plain open for reading and a disk's claim alike.
TEST(WorkerSeam, ARefusedOpenIsReportedOnceWithItsOwnErrno)
{
    struct Case
    {
        const char* name;
        const char* id;
        bool disk;
        bool write;
    };
    const Case cases[] = {
        {"a volume claimed for writing", "LD:vol", false, true},
        {"a volume opened for reading", "LD:vol", false, false},
        {"a disk claimed for writing", "PD:disk", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OperationTests::WorkerDevices devices;
        if (c.disk)
            devices.addDisk(c.id, "/dev/kiv-refused", 1u << 20);
        else
            devices.addVolume(c.id, "/dev/kiv-refused", 1u << 20);
        OperationManager manager;
        manager.setDeviceResolver(devices.resolver());
        OperationPatternIO* run = c.write ? static_cast<OperationPatternIO*>(new OperationBenchmarkSequentialWrite(c.id))
                                          : static_cast<OperationPatternIO*>(new OperationBenchmarkSequentialRead(c.id));
        run->maxMB = 1;
        manager.add(run);
        RecordingDeviceIo log(RecordingDeviceIo::beKernel);
        log.FScript = [](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.event != RecordingDeviceIo::evOpen)
                return RecordingDeviceIo::passOn;
            errno = ENOENT;
            return -EROFS;
        };
        Platform::ScopedDeviceIo seam(log);
        TestSupport::ScopedLogCapture capture;
        manager.start();
        OperationTests::runToEnd(manager);
        EXPECT_EQ(run->getStatus().state, osFailed);
        EXPECT_EQ(run->getStatus().result, ErrorCodes::resReadOnly);
        EXPECT_TRUE(capture.contains("open /dev/kiv-refused: " + std::to_string(EROFS) + " ("));
        EXPECT_FALSE(capture.contains("open /dev/kiv-refused: " + std::to_string(ENOENT) + " ("));
        const auto aboutTheNode = std::count_if(capture.lines().begin(), capture.lines().end(), [](const auto& line) {
            return line.message.find("/dev/kiv-refused") != std::string::npos;
        });
        EXPECT_EQ(aboutTheNode, 1);
        EXPECT_FALSE(manager.devicesChanged()) << "nothing was unmounted";
    }
}

// Writes that each came back done are not yet on the medium: a write run
// whose last flush fails has failed, with the flush's error.
TEST(WorkerSeam, AWriteRunWhoseFinalFlushFailsEndsFailed)
{
    struct Case
    {
        const char* name;
        int flushError;
        OperationState state;
        ErrorCodes::EResult result;
    };
    const Case cases[] = {
        {"the flush succeeds", 0, osCompleted, ErrorCodes::resOK},
        {"the flush fails", EIO, osFailed, ErrorCodes::resIOError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::DeviceSimulator simulator;
        TestSupport::SimulatedDevice& node = simulator.add("/dev/kiv-unflushed", TestSupport::SimulatedDevice::virtioDisk());
        node.capacity = 1u << 20;
        node.sectorSize = 512;
        node.flushError = c.flushError;
        OperationTests::WorkerDevices devices;
        devices.addVolume("LD:vol", "/dev/kiv-unflushed", 1u << 20);
        OperationManager manager;
        manager.setDeviceResolver(devices.resolver());
        auto* write = new OperationBenchmarkSequentialWrite("LD:vol");
        write->maxMB = 1;
        manager.add(write);
        TestSupport::ScopedLogCapture capture;
        manager.start();
        OperationTests::runToEnd(manager);
        EXPECT_EQ(write->getStatus().state, c.state);
        EXPECT_EQ(write->getStatus().result, c.result);
        EXPECT_EQ(write->getStatus().ioByteCount, 1u << 20) << "every write went through";
        EXPECT_EQ(capture.contains("fsync: " + std::to_string(EIO) + " ("), c.flushError == EIO);
        EXPECT_EQ(simulator.openDescriptors(), 0u) << "closed even when the flush failed";
    }
}

// A slow disk (20 ms a request) under a benchmark of 1024 one-block requests
// per tick: Cancel returns at once and no tick waits for the worker (both
// are called while the worker is held inside a request), and the run ends
// within one request of the request's release, counted in requests, the
// later operation still pending.
TEST(WorkerSeam, CancelEndsARunOnASlowDeviceWithinOneRequest)
{
    constexpr auto request = std::chrono::milliseconds(20);
    RequestHold hold;
    std::atomic<bool> released{false};
    std::atomic<int> afterRelease{0};
    RecordingDeviceIo memory(size_t{2} << 20);
    memory.FScript = [&](const RecordingDeviceIo::Event& call) {
        if (call.event == RecordingDeviceIo::evRead || call.event == RecordingDeviceIo::evWrite)
        {
            if (released.load())
                ++afterRelease;
            hold.pass();
            std::this_thread::sleep_for(request);
        }
        return RecordingDeviceIo::passOn;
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

    auto tick = [&] {
        manager.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    manager.start();
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(30);
    while (slow->getStatus().state != osRunning && Clock::now() < limit)
        tick();
    ASSERT_EQ(slow->getStatus().state, osRunning);
    ASSERT_EQ(slow->getOperationsPerTick(), 1024) << "the case needs a tick of many requests";
    for (int i = 0; i < 10; ++i)
        tick(); // some requests of the first tick are done

    ASSERT_TRUE(hold.holdTheNextRequest());
    for (int i = 0; i < 5; ++i)
        manager.tick();
    manager.cancel();
    EXPECT_TRUE(manager.isRunning()) << "the run ends on a later tick";
    released = true;
    hold.release();
    while (manager.isRunning() && Clock::now() < limit)
        tick();
    ASSERT_FALSE(manager.isRunning());

    EXPECT_FALSE(hold.outlasted()) << "Cancel or a tick waited for the worker; a tick only copies what the worker "
                                      "published";
    ASSERT_EQ(clock.FFinished.count(slow->getId()), 1u);
    EXPECT_LE(afterRelease.load(), 1) << "requests begun after the released one";
    const OperationStatus status = slow->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resCancelled);
    EXPECT_GT(status.ioByteCount, 0u) << "what was done before Cancel shows";
    EXPECT_LT(status.ioByteCount, 1024u * 512u);
    EXPECT_EQ(later->getStatus().state, osPending);
    EXPECT_EQ(clock.FFinished.count(later->getId()), 0u);
}

} // namespace
