#include "app/Operation/OperationManager.h"
#include "app/Operation/OperationSubscription.h"
#include "core/Thread.h"
#include "tests/app/Operation/WorkerKit.h"
#include "tests/support/Gate.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Operations;

// A format-kind operation (the worker opens nothing for it) whose ticks
// follow a table: each step sleeps, then publishes its progress. Given a
// gate, the step FHoldBefore names waits there first.
class ScriptedOperation : public Operation
{
public:
    struct Step
    {
        uint32_t sleepMs;
        float progress;
    };

    ScriptedOperation(const std::string& device, std::vector<Step> steps, ErrorCodes::EResult beginResult = ErrorCodes::resOK)
        : Operation(okRepairFormat, device), FSteps(std::move(steps)), FBeginResult(beginResult)
    {
    }

    ErrorCodes::EResult begin(KIVDevice*) override
    {
        ++FBegun;
        return FBeginResult;
    }
    bool tick(int) override
    {
        if (FNext >= FSteps.size())
            return false;
        if (FHold != nullptr && FNext == FHoldBefore)
            FHold->pass();
        const Step& step = FSteps[FNext++];
        Threads::sleep(step.sleepMs);
        OperationStatus status = getStatus();
        status.progress = step.progress;
        setStatus(status);
        return FNext < FSteps.size();
    }
    void end() override { ++FEnded; }

    std::atomic<int> FBegun{0};
    std::atomic<int> FEnded{0};
    TestSupport::Gate* FHold = nullptr;
    size_t FHoldBefore = 0;

private:
    std::vector<Step> FSteps;
    size_t FNext = 0;
    ErrorCodes::EResult FBeginResult;
};

// Records every call as "event:id"; answers as told.
class RecordingListener : public OperationManagerEventHandler
{
public:
    void onOperationAdded(Operation& o) override { log("added", o); }
    void onOperationRemoved(Operation& o) override { log("removed", o); }
    void onOperationProgress(Operation& o) override { log("progress", o); }
    bool onOperationFinished(Operation& o) override
    {
        log("finished", o);
        return FFinishAnswers.empty() ? true : popAnswer(FFinishAnswers);
    }
    bool onOperationStarted(Operation& o) override
    {
        log("started", o);
        if (FCancelOnStart)
            FCancelOnStart();
        return FStartAnswers.empty() ? true : popAnswer(FStartAnswers);
    }
    void onAllOperationsFinished() override { FEvents.push_back("all"); }

    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& e : FEvents)
            n += e.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> FEvents;
    std::vector<bool> FFinishAnswers;
    std::vector<bool> FStartAnswers;
    std::function<void()> FCancelOnStart;

private:
    void log(const char* what, Operation& o) { FEvents.push_back(std::string(what) + ":" + o.getId()); }
    static bool popAnswer(std::vector<bool>& answers)
    {
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// Whether a thread of this process bears the worker's name: once none does,
// the worker has posted its last announcement.
bool workerThreadAlive()
{
    for (const std::string& task : TestSupport::folderEntries("/proc/self/task"))
    {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "Operations")
            return true;
    }
    return false;
}

KIVDevice* fakeDevice()
{
    // Its node is never opened: the worker opens nothing for a format.
    static OperationTests::WorkerDevices devices;
    static KIVDevice& device = devices.addDisk("dev", "/dev/kiv-no-such-node", 1u << 20);
    return &device;
}

class OperationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FManager.setDeviceResolver([](const Operation& o) { return o.getDeviceIdentifier() == "missing" ? nullptr : fakeDevice(); });
        FManager.addListener(&FListener);
    }

    ScriptedOperation* add(std::vector<ScriptedOperation::Step> steps, const std::string& device = "dev")
    {
        auto* operation = new ScriptedOperation(device, std::move(steps));
        FManager.add(operation);
        return operation;
    }

    // Ticks like the controller's timer until the run is over.
    void runToEnd(int timeoutMs = 60000)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (FManager.isRunning() && std::chrono::steady_clock::now() < limit)
        {
            FManager.tick();
            Threads::sleep(2);
        }
        ASSERT_FALSE(FManager.isRunning()) << "run did not end";
    }

    OperationManager FManager;
    RecordingListener FListener;
};

TEST_F(OperationManagerTest, StartWithNothingPendingReportsAllFinishedOnce)
{
    FManager.start();
    runToEnd();
    EXPECT_EQ(FListener.FEvents, std::vector<std::string>{"all"});
}

TEST_F(OperationManagerTest, RunsPendingOperationsInIdOrderAndCompletesThem)
{
    ScriptedOperation* a = add({{1, 0.5f}, {1, 1.0f}});
    ScriptedOperation* b = add({{1, 1.0f}});
    FManager.start();
    runToEnd();
    for (ScriptedOperation* o : {a, b})
    {
        EXPECT_EQ(o->getStatus().state, osCompleted);
        EXPECT_EQ(o->getStatus().result, ErrorCodes::resOK);
        EXPECT_EQ(o->FBegun, 1);
        EXPECT_EQ(o->FEnded, 1);
    }
    std::vector<std::string> order;
    for (const std::string& e : FListener.FEvents)
        if (e.rfind("started", 0) == 0 || e.rfind("finished", 0) == 0 || e == "all")
            order.push_back(e);
    EXPECT_EQ(order, (std::vector<std::string>{"started:" + a->getId(), "finished:" + a->getId(), "started:" + b->getId(),
                         "finished:" + b->getId(), "all"}));
    EXPECT_FALSE(FManager.hasPendingOperations());
}

// A device that went never blocks the others: Start fails what was queued
// for it, without a start or finish of its own, and runs the rest.
TEST_F(OperationManagerTest, MissingDeviceFailsTheOperationAndTheOthersRun)
{
    ScriptedOperation* a = add({{1, 1.0f}});
    ScriptedOperation* b = add({{1, 1.0f}}, "missing");
    FListener.FEvents.clear();
    FManager.start();
    runToEnd();
    EXPECT_EQ(b->getStatus().state, osFailed);
    EXPECT_EQ(b->getStatus().result, ErrorCodes::resNotReady);
    EXPECT_EQ(b->FBegun, 0);
    EXPECT_EQ(a->getStatus().state, osCompleted);
    // Progress shows whenever the poll meets the run; the rest is fixed.
    std::vector<std::string> announced;
    for (const std::string& e : FListener.FEvents)
        if (e.rfind("progress", 0) != 0)
            announced.push_back(e);
    EXPECT_EQ(announced, (std::vector<std::string>{"started:" + a->getId(), "finished:" + a->getId(), "all"}));
}

TEST_F(OperationManagerTest, FalseToAFinishStopsTheRunAfterIt)
{
    ScriptedOperation* a = add({{1, 1.0f}});
    ScriptedOperation* b = add({{1, 1.0f}});
    ScriptedOperation* c = add({{1, 1.0f}});
    FListener.FFinishAnswers = {false};
    FManager.start();
    runToEnd();
    EXPECT_EQ(a->getStatus().state, osCompleted);
    EXPECT_EQ(b->getStatus().state, osPending);
    EXPECT_EQ(c->getStatus().state, osPending);
    EXPECT_TRUE(FManager.hasPendingOperations());
    EXPECT_EQ(FListener.count("all"), 1);
}

TEST_F(OperationManagerTest, CancelDuringTheSecondFailsItAsCancelledAndKeepsTheThirdPending)
{
    ScriptedOperation* a = add({{1, 1.0f}});
    ScriptedOperation* b = add(std::vector<ScriptedOperation::Step>(200, {10, 0.5f}));
    ScriptedOperation* c = add({{1, 1.0f}});
    TestSupport::Gate held;
    b->FHold = &held;
    FManager.start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held.arrivals() == 0 && std::chrono::steady_clock::now() < limit)
    {
        FManager.tick();
        Threads::sleep(2);
    }
    ASSERT_EQ(held.arrivals(), 1);
    ASSERT_EQ(b->getStatus().state, osRunning);
    // The second is held in its first step until the Cancel has returned: a
    // Cancel that waited for the run's end would still be waiting when the
    // gate's patience let the step go.
    FManager.cancel();
    EXPECT_TRUE(held.holding()) << "Cancel waited for the run";
    EXPECT_TRUE(FManager.isRunning());
    FManager.cancel(); // harmless
    held.open();
    runToEnd();
    EXPECT_EQ(a->getStatus().state, osCompleted);
    EXPECT_EQ(b->getStatus().state, osFailed);
    EXPECT_EQ(b->getStatus().result, ErrorCodes::resCancelled);
    EXPECT_EQ(b->FEnded, 1);
    EXPECT_EQ(c->getStatus().state, osPending);
    EXPECT_EQ(FListener.count("finished:" + b->getId()), 1);
    EXPECT_EQ(FListener.FEvents.back(), "all");
}

// A tick that fails while Cancel is pressed: the failure came first and is
// what the user must see, not the cancel.
class FailingAtCancelOperation : public Operation
{
public:
    explicit FailingAtCancelOperation(const std::string& device) : Operation(okRepairFormat, device) {}

    ErrorCodes::EResult begin(KIVDevice*) override { return ErrorCodes::resOK; }
    bool tick(int) override
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cancelRequested() && std::chrono::steady_clock::now() < limit)
            Threads::sleep(1);
        OperationStatus status = getStatus();
        status.result = ErrorCodes::resIOError;
        setStatus(status);
        return false;
    }
    void end() override {}
};

TEST_F(OperationManagerTest, CancelKeepsTheErrorAnOperationEndedWith)
{
    auto* failing = new FailingAtCancelOperation("dev");
    FManager.add(failing);
    FManager.start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (failing->getStatus().state != osRunning && std::chrono::steady_clock::now() < limit)
    {
        FManager.tick();
        Threads::sleep(2);
    }
    ASSERT_EQ(failing->getStatus().state, osRunning);
    FManager.cancel();
    runToEnd();
    EXPECT_EQ(failing->getStatus().state, osFailed);
    EXPECT_EQ(failing->getStatus().result, ErrorCodes::resIOError);
}

// Publishes snapshots whose fields all follow from one counter, as fast as it
// can, until the GUI side has read enough of them while it wrote.
class ChurningOperation : public Operation
{
public:
    explicit ChurningOperation(const std::string& device) : Operation(okRepairFormat, device) {}

    static OperationStatus snapshot(uint64_t n)
    {
        OperationStatus status;
        status.progress = static_cast<float>(n % 1000) / 1000.0f;
        status.passIndex = static_cast<int32_t>(n % 1000);
        status.elapsedUS = n;
        status.state = osRunning;
        status.currentSector = n;
        status.ioByteCount = n * 512;
        return status;
    }
    static bool isWhole(const OperationStatus& s)
    {
        if (s.elapsedUS == 0)
            return true; // the worker has not written one yet
        const OperationStatus expected = snapshot(s.elapsedUS);
        return s.progress == expected.progress && s.passIndex == expected.passIndex &&
               s.currentSector == expected.currentSector && s.ioByteCount == expected.ioByteCount;
    }

    ErrorCodes::EResult begin(KIVDevice*) override { return ErrorCodes::resOK; }
    bool tick(int) override
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FReads < 2000 && std::chrono::steady_clock::now() < limit)
            for (int i = 0; i < 100; ++i)
                setStatus(snapshot(++FWritten));
        return false;
    }
    void end() override {}

    std::atomic<int> FReads{0};

private:
    uint64_t FWritten = 0;
};

// The GUI thread reads the snapshot (the manager's poll and the grid) while
// the worker writes it: every read must be one whole snapshot. Under
// ThreadSanitizer an unguarded snapshot is reported here.
TEST_F(OperationManagerTest, ASnapshotReadWhileTheWorkerWritesItIsWhole)
{
    auto* churning = new ChurningOperation("dev");
    FManager.add(churning);
    FManager.start();
    int torn = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (FManager.isRunning() && std::chrono::steady_clock::now() < limit)
    {
        FManager.tick();
        const OperationStatus status = churning->getStatus();
        torn += !ChurningOperation::isWhole(status);
        if (status.state == osRunning && status.elapsedUS != 0)
            ++churning->FReads;
    }
    ASSERT_FALSE(FManager.isRunning()) << "run did not end";
    EXPECT_GE(churning->FReads, 2000) << "the reads must overlap the writes";
    EXPECT_EQ(torn, 0);
    EXPECT_GT(FListener.count("progress:" + churning->getId()), 0);
}

TEST_F(OperationManagerTest, CancelWhileAStartIsUnreadDeliversItsStartAndFinish)
{
    ScriptedOperation* a = add({{1, 1.0f}});
    FManager.start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a->getStatus().state != osInitializing && std::chrono::steady_clock::now() < limit)
        Threads::sleep(1);
    ASSERT_EQ(a->getStatus().state, osInitializing);
    FManager.cancel();
    // No poll until the worker has ended: its start, unread, has become the
    // finish by then.
    while (workerThreadAlive() && std::chrono::steady_clock::now() < limit)
        Threads::sleep(1);
    ASSERT_FALSE(workerThreadAlive());
    runToEnd();
    EXPECT_EQ(a->getStatus().state, osFailed);
    EXPECT_EQ(a->getStatus().result, ErrorCodes::resCancelled);
    EXPECT_EQ(a->FBegun, 0);
    EXPECT_EQ(FListener.count("started:" + a->getId()), 1);
    EXPECT_EQ(FListener.count("finished:" + a->getId()), 1);
    EXPECT_FALSE(FManager.hasPendingOperations());

    // The next run pairs its own start and finish.
    ScriptedOperation* b = add({{1, 1.0f}});
    FListener.FEvents.clear();
    FManager.start();
    runToEnd();
    EXPECT_EQ(b->getStatus().state, osCompleted);
    std::vector<std::string> order;
    for (const std::string& e : FListener.FEvents)
        if (e.rfind("progress", 0) != 0)
            order.push_back(e);
    EXPECT_EQ(order, (std::vector<std::string>{"started:" + b->getId(), "finished:" + b->getId(), "all"}));
}

TEST_F(OperationManagerTest, FalseToAStartCancelsThatOperation)
{
    ScriptedOperation* a = add({{1, 1.0f}});
    ScriptedOperation* b = add({{1, 1.0f}});
    FListener.FStartAnswers = {false};
    FManager.start();
    runToEnd();
    EXPECT_EQ(a->FBegun, 0);
    EXPECT_EQ(a->getStatus().result, ErrorCodes::resCancelled);
    EXPECT_EQ(b->getStatus().state, osPending);
}

TEST_F(OperationManagerTest, GetOperationAtOutOfRangeIsNull)
{
    add({});
    add({});
    EXPECT_NE(FManager.getOperationAt(0), nullptr);
    EXPECT_NE(FManager.getOperationAt(1), nullptr);
    EXPECT_EQ(FManager.getOperationAt(-1), nullptr);
    EXPECT_EQ(FManager.getOperationAt(FManager.getOperationCount()), nullptr);
}

TEST_F(OperationManagerTest, EveryListenerIsAskedAndFalseWins)
{
    RecordingListener second;
    FManager.addListener(&second);
    FListener.FFinishAnswers = {true};
    second.FFinishAnswers = {false};
    ScriptedOperation* a = add({{1, 1.0f}});
    ScriptedOperation* b = add({{1, 1.0f}});
    FManager.start();
    runToEnd();
    EXPECT_EQ(FListener.count("finished:" + a->getId()), 1);
    EXPECT_EQ(second.count("finished:" + a->getId()), 1);
    EXPECT_EQ(b->getStatus().state, osPending);
    FManager.removeListener(&second);
}

// Both listeners refuse the start: whichever the manager asks first, the
// other must still hear of it (a window that counts started rows would
// otherwise miss one).
TEST_F(OperationManagerTest, EveryListenerIsAskedToStartEvenAfterARefusal)
{
    RecordingListener second;
    FManager.addListener(&second);
    FListener.FStartAnswers = {false};
    second.FStartAnswers = {false};
    ScriptedOperation* a = add({{1, 1.0f}});
    ScriptedOperation* b = add({{1, 1.0f}});
    FManager.start();
    runToEnd();
    EXPECT_EQ(FListener.count("started:" + a->getId()), 1);
    EXPECT_EQ(second.count("started:" + a->getId()), 1);
    EXPECT_EQ(a->FBegun, 0);
    EXPECT_EQ(b->getStatus().state, osPending);
    FManager.removeListener(&second);
}

// A window listens through a subscription it holds: once the window (and so
// the subscription) is gone, nothing reaches it; a new subscription replaces
// the old one rather than adding a second call.
TEST_F(OperationManagerTest, ASubscriptionListensUntilItIsDestroyed)
{
    RecordingListener listener;
    auto subscription = std::make_unique<OperationSubscription>(FManager, listener);
    subscription->subscribe(FManager, listener);
    const std::string first = add({})->getId();
    EXPECT_EQ(listener.count("added:"), 1);
    subscription.reset();
    add({});
    EXPECT_TRUE(FManager.remove(first));
    FManager.start();
    runToEnd();
    EXPECT_EQ(listener.FEvents, (std::vector<std::string>{"added:" + first}));
    EXPECT_EQ(FListener.count("added:"), 2) << "the fixture's own listener is untouched";
}

// A subscription that outlives its manager (a window still open while the
// controller goes) lets go without reaching back into it.
TEST(OperationSubscription, OutlivingItsManagerIsHarmless)
{
    RecordingListener listener;
    OperationSubscription subscription;
    EXPECT_FALSE(subscription.isSubscribed());
    {
        OperationManager manager;
        subscription.subscribe(manager, listener);
        EXPECT_TRUE(subscription.isSubscribed());
    }
    EXPECT_FALSE(subscription.isSubscribed());
    subscription.unsubscribe();
}

TEST_F(OperationManagerTest, ProgressIsPublishedOnChangeAndAlwaysForNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each second step is held until the five polls are done.
    TestSupport::Gate aHeld;
    ScriptedOperation* a = add({{1, nan}, {1, nan}});
    a->FHold = &aHeld;
    a->FHoldBefore = 1;
    FManager.start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::isnan(a->getStatus().progress) && std::chrono::steady_clock::now() < limit)
    {
        FManager.tick();
        Threads::sleep(1);
    }
    // The worker waits before its second step: the snapshot stays NaN meanwhile.
    for (int i = 0; i < 5; ++i)
        FManager.tick();
    EXPECT_GE(FListener.count("progress:" + a->getId()), 4);
    aHeld.open();
    runToEnd();

    FListener.FEvents.clear();
    TestSupport::Gate bHeld;
    ScriptedOperation* b = add({{1, 0.5f}, {1, 0.5f}});
    b->FHold = &bHeld;
    b->FHoldBefore = 1;
    FManager.start();
    while (b->getStatus().progress != 0.5f && std::chrono::steady_clock::now() < limit + std::chrono::seconds(30))
    {
        FManager.tick();
        Threads::sleep(1);
    }
    for (int i = 0; i < 5; ++i)
        FManager.tick();
    EXPECT_LE(FListener.count("progress:" + b->getId()), 2);
    bHeld.open();
    runToEnd();
}

TEST_F(OperationManagerTest, AddDuringARunIsNotPickedUpAndRemoveIsRefused)
{
    ScriptedOperation* a = add({{50, 1.0f}});
    FManager.start();
    ScriptedOperation* late = add({{1, 1.0f}});
    EXPECT_FALSE(FManager.remove(a->getId()));
    runToEnd();
    EXPECT_EQ(late->getStatus().state, osPending);
    EXPECT_EQ(late->FBegun, 0);
    EXPECT_TRUE(FManager.remove(late->getId()));
    EXPECT_EQ(FListener.count("removed:"), 1);
}

} // namespace

namespace
{

TEST_F(OperationManagerTest, ShutdownCancelsAndWaitsForTheWorkerWithoutTellingListeners)
{
    ScriptedOperation* a = add(std::vector<ScriptedOperation::Step>(500, {10, 0.5f}));
    FManager.start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a->getStatus().state != osRunning && std::chrono::steady_clock::now() < limit)
    {
        FManager.tick();
        Threads::sleep(2);
    }
    FListener.FEvents.clear();
    FManager.shutdown();
    EXPECT_FALSE(FManager.isRunning());
    EXPECT_EQ(a->getStatus().result, ErrorCodes::resCancelled);
    EXPECT_EQ(a->FEnded, 1);
    EXPECT_TRUE(FListener.FEvents.empty());
}

} // namespace
