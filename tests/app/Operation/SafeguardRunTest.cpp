// A backup or restore that did not succeed holds back what is queued behind
// it on its own device, in the worker and the manager themselves, and nothing
// of other devices: listeners that let every run go on, disks in memory
// behind the device seam.

#include "app/Operation/OperationManager.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/app/Operation/WorkerKit.h"

#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <sys/mman.h>
#include <string>
#include <vector>

namespace
{

using namespace Operations;

// A backup or restore whose attempts follow a table: each fails in begin or
// in its one tick (after half the work, a millisecond of transfer time), or
// completes.
class ScriptedSafeguard : public Operation
{
public:
    struct Attempt
    {
        ErrorCodes::EResult begin;
        ErrorCodes::EResult tick;
    };

    ScriptedSafeguard(OperationKind kind, std::vector<Attempt> attempts, const std::string& device = "PD:disk")
        : Operation(kind, device), FAttempts(std::move(attempts))
    {
    }

    ErrorCodes::EResult begin(KIVDevice*) override { return FAttempts[static_cast<size_t>(attempts++)].begin; }
    bool tick(int) override
    {
        startClock();
        FNowUS += 1000;
        stopClock();
        OperationStatus status = getStatus();
        status.elapsedUS = elapsedUS();
        status.result = FAttempts[static_cast<size_t>(attempts - 1)].tick;
        status.progress = status.result == ErrorCodes::resOK ? 1.0f : 0.5f;
        setStatus(status);
        return false;
    }
    void end() override {}

    std::atomic<int> attempts{0};

protected:
    uint64_t nowUS() const override { return FNowUS; }

private:
    std::vector<Attempt> FAttempts;
    uint64_t FNowUS = 1;
};

// A format behind it: opens nothing, completes at once.
class Behind : public Operation
{
public:
    explicit Behind(const std::string& device = "PD:disk") : Operation(okRepairFormat, device) {}
    ErrorCodes::EResult begin(KIVDevice*) override
    {
        ++begun;
        return ErrorCodes::resOK;
    }
    bool tick(int) override { return false; }
    void end() override {}

    std::atomic<int> begun{0};
};

// Every device node opens as an anonymous memory file: a real descriptor,
// which takes the flush of a closing write handle. Asked for its size, it is
// the 1 MiB disk of the test's devices, on a kernel that numbers no disks.
class MemoryDisks : public Platform::SystemDeviceIo
{
public:
    int open(const std::string&, int) override
    {
        const int fd = ::memfd_create("kiv-disk", MFD_CLOEXEC);
        return fd < 0 ? -errno : fd;
    }
    int ioctl(int fd, unsigned long request, void* argument) override
    {
        const int answer = TestSupport::answerAsDiskOfSize(request, argument, 1u << 20);
        return answer == -ENOTTY ? SystemDeviceIo::ioctl(fd, request, argument) : answer;
    }
};

// Lets every run go on and notes the starts.
class SafeguardRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDevices.addDisk("PD:disk", "/dev/kiv-memory-disk", 1u << 20);
        FDevices.addDisk("PD:other", "/dev/kiv-memory-other", 1u << 20);
        FManager.setDeviceResolver(FDevices.resolver());
        FManager.addListener(&FListener);
    }
    void TearDown() override { FManager.removeListener(&FListener); }

    // One Start; the ids started in it.
    std::vector<std::string> run()
    {
        FListener.started.clear();
        FManager.start();
        OperationTests::runToEnd(FManager);
        return FListener.started;
    }

    MemoryDisks FDisks;
    Platform::ScopedDeviceIo FSeam{FDisks};
    OperationTests::WorkerDevices FDevices;
    OperationManager FManager;
    OperationTests::StartRecorder FListener;
};

TEST_F(SafeguardRun, AFailedBackupOrRestoreRunsAgainFirstAndHoldsBackOnlyWhatIsBehindItOnItsDevice)
{
    struct Case
    {
        const char* name;
        OperationKind kind;
        ScriptedSafeguard::Attempt failure;
        ErrorCodes::EResult result;
        float progress;
    };
    const Case cases[] = {
        {"backup out of space", okRepairBackup, {ErrorCodes::resOK, ErrorCodes::resOutOfSpace}, ErrorCodes::resOutOfSpace, 0.5f},
        {"restore without image", okRepairRestore, {ErrorCodes::resNotFound, ErrorCodes::resOK}, ErrorCodes::resNotFound, 0.0f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const ScriptedSafeguard::Attempt success{ErrorCodes::resOK, ErrorCodes::resOK};
        auto* guard = new ScriptedSafeguard(test.kind, {test.failure, test.failure, success});
        auto* behind = new Behind;
        auto* elsewhere = new Behind("PD:other");
        FManager.add(guard);
        FManager.add(behind);
        FManager.add(elsewhere);

        // The listeners let the run go on: the worker holds back what is
        // behind the failed one on its device, and runs the rest.
        EXPECT_EQ(run(), (std::vector<std::string>{guard->getId(), elsewhere->getId()}));
        EXPECT_EQ(behind->begun, 0);
        EXPECT_EQ(behind->getStatus().state, osPending);
        EXPECT_EQ(elsewhere->getStatus().state, osCompleted);
        // Until the next Start, the failed attempt is what there is to show,
        // and the window can tell what that Start does.
        EXPECT_EQ(guard->getStatus().state, osFailed);
        EXPECT_EQ(guard->getStatus().result, test.result);
        EXPECT_EQ(guard->getStatus().progress, test.progress);
        EXPECT_EQ(FManager.nextStart(*guard).step, ssRunAgain);
        EXPECT_EQ(FManager.nextStart(*behind).step, ssAfterGuard);
        EXPECT_EQ(FManager.nextStart(*behind).guard, guard);
        EXPECT_TRUE(FManager.hasPendingOperations());

        // Start: the failed one first, and it holds them back again.
        EXPECT_EQ(run(), std::vector<std::string>{guard->getId()});
        EXPECT_EQ(guard->attempts, 2);
        EXPECT_EQ(guard->getStatus().result, test.result);
        EXPECT_EQ(behind->begun, 0);

        // It succeeds: then what it held back runs, after it.
        EXPECT_EQ(run(), (std::vector<std::string>{guard->getId(), behind->getId()}));
        EXPECT_EQ(guard->getStatus().state, osCompleted);
        EXPECT_EQ(guard->getStatus().result, ErrorCodes::resOK);
        EXPECT_EQ(guard->getStatus().elapsedUS, 1000u) << "the earlier attempts' time counted in";
        EXPECT_EQ(behind->getStatus().state, osCompleted);
        EXPECT_EQ(elsewhere->begun, 1);

        // Once it succeeded it is done: a later run leaves it be.
        auto* later = new Behind;
        FManager.add(later);
        EXPECT_EQ(run(), std::vector<std::string>{later->getId()});
        EXPECT_EQ(guard->attempts, 3);
    }
}

// Held back is only what was queued behind it when it failed.
TEST_F(SafeguardRun, ABackupThatFailedLastInItsRunHoldsNothingBack)
{
    auto* guard = new ScriptedSafeguard(okRepairBackup, {{ErrorCodes::resOK, ErrorCodes::resOutOfSpace}});
    FManager.add(guard);
    run();
    ASSERT_EQ(guard->getStatus().state, osFailed);
    EXPECT_EQ(FManager.nextStart(*guard).step, ssNone);
    auto* later = new Behind;
    FManager.add(later);
    EXPECT_EQ(run(), std::vector<std::string>{later->getId()});
    EXPECT_EQ(guard->attempts, 1);
    EXPECT_EQ(guard->getStatus().result, ErrorCodes::resOutOfSpace);
}

// A Start that finds a device gone fails what was queued for it and still
// runs the failed backup first, then what it held back.
TEST_F(SafeguardRun, AStartThatFindsADeviceGoneStillRunsTheFailedBackupFirst)
{
    auto* guard = new ScriptedSafeguard(okRepairBackup, {{ErrorCodes::resOK, ErrorCodes::resOutOfSpace},
                                                         {ErrorCodes::resOK, ErrorCodes::resOK}});
    auto* behind = new Behind;
    FManager.add(guard);
    FManager.add(behind);
    run();
    auto* orphan = new Behind("PD:gone");
    FManager.add(orphan);
    EXPECT_EQ(FManager.nextStart(*orphan).step, ssDeviceGone);

    EXPECT_EQ(run(), (std::vector<std::string>{guard->getId(), behind->getId()}));
    EXPECT_EQ(orphan->getStatus().state, osFailed);
    EXPECT_EQ(orphan->getStatus().result, ErrorCodes::resNotReady);
    EXPECT_EQ(orphan->begun, 0);
    EXPECT_EQ(guard->getStatus().state, osCompleted);
    EXPECT_EQ(behind->getStatus().state, osCompleted);
}

// A backup whose disk was unplugged at Start fails; what is queued for other
// devices runs at once, and a disk that comes back under that identifier
// later does not make it run.
TEST_F(SafeguardRun, ABackupWhoseDeviceWasMissingAtStartFailsAndHoldsBackNothingElsewhere)
{
    auto* guard = new ScriptedSafeguard(okRepairBackup, {{ErrorCodes::resOK, ErrorCodes::resOK}}, "PD:late");
    auto* behind = new Behind;
    FManager.add(guard);
    FManager.add(behind);
    EXPECT_EQ(run(), std::vector<std::string>{behind->getId()});
    EXPECT_EQ(guard->getStatus().state, osFailed);
    EXPECT_EQ(guard->getStatus().result, ErrorCodes::resNotReady);
    EXPECT_EQ(behind->getStatus().state, osCompleted);
    FDevices.addDisk("PD:late", "/dev/kiv-memory-late", 1u << 20);
    EXPECT_FALSE(FManager.hasPendingOperations());
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(guard->attempts, 0);
}

// The rules of the queue over several devices, two Starts per case: which
// operations run, which wait, which fail without running and why, and what
// the window is told the next Start does. Devices are named as the device
// layer names them: a volume's sysfs path lies below its disk's.
TEST(QueueRules, ARefusalHoldsBackOnlyItsOwnDeviceAndAGoneDeviceNeverBlocksTheRest)
{
    using Attempt = ScriptedSafeguard::Attempt;
    const Attempt fails{ErrorCodes::resOK, ErrorCodes::resOutOfSpace};
    const Attempt succeeds{ErrorCodes::resOK, ErrorCodes::resOK};
    const std::string disk = "PD:/devices/block/sda";
    const std::string volume = "LD:/devices/block/sda/sda1";
    const std::string neighbour = "PD:/devices/block/sdab";
    const std::string other = "PD:/devices/block/sdb";
    struct Queued
    {
        const char* label;
        OperationKind kind;
        std::string device;
        std::vector<Attempt> attempts; // a backup or restore's, in order
    };
    struct Seen
    {
        const char* label;
        OperationState state;
        EStartStep next;
        ErrorCodes::EResult result = ErrorCodes::resOK;
        int32_t lostGuard = -1;
    };
    struct Case
    {
        const char* name;
        std::vector<Queued> queue;
        std::vector<std::string> goneAtFirst;
        std::vector<Seen> afterFirst;
        std::vector<std::string> goneAtSecond;
        std::vector<Seen> afterSecond;
    };
    const Case cases[] = {
        {"a failed backup holds back its disk and volume, not the disk beside it",
         {{"backup", okRepairBackup, disk, {fails, fails}},
          {"disk", okRepairWipe, disk, {}},
          {"volume", okRepairFormat, volume, {}},
          {"neighbour", okRepairFormat, neighbour, {}},
          {"other", okRepairFormat, other, {}}},
         {},
         {{"backup", osFailed, ssRunAgain, ErrorCodes::resOutOfSpace},
          {"disk", osPending, ssAfterGuard},
          {"volume", osPending, ssAfterGuard},
          {"neighbour", osCompleted, ssNone},
          {"other", osCompleted, ssNone}},
         {},
         {{"backup", osFailed, ssRunAgain, ErrorCodes::resOutOfSpace},
          {"disk", osPending, ssAfterGuard},
          {"volume", osPending, ssAfterGuard}}},
        {"a failed restore whose disk went stays failed, and what it held back fails",
         {{"restore", okRepairRestore, disk, {fails}},
          {"volume", okRepairFormat, volume, {}},
          {"other", okRepairFormat, other, {}},
          {"later", okRepairFormat, other, {}}},
         {},
         {{"restore", osFailed, ssRunAgain, ErrorCodes::resOutOfSpace},
          {"volume", osPending, ssAfterGuard},
          {"other", osCompleted, ssNone}},
         {disk, volume},
         // It keeps saying why at every later Start.
         {{"restore", osFailed, ssStaysFailed, ErrorCodes::resOutOfSpace},
          {"volume", osFailed, ssNone, ErrorCodes::resNotReady, okRepairRestore}}},
        {"one Start fails every operation whose device is gone and runs the others",
         {{"first gone", okRepairFormat, "PD:/devices/block/sdx", {}},
          {"other", okRepairFormat, other, {}},
          {"second gone", okBenchmarkSequentialRead, "PD:/devices/block/sdy", {}},
          {"disk", okRepairFormat, disk, {}}},
         {"PD:/devices/block/sdx", "PD:/devices/block/sdy"},
         {{"first gone", osFailed, ssNone, ErrorCodes::resNotReady},
          {"other", osCompleted, ssNone},
          {"second gone", osFailed, ssNone, ErrorCodes::resNotReady},
          {"disk", osCompleted, ssNone}},
         {},
         {}},
        {"a backup of a volume gone at Start fails what was behind it on the disk",
         {{"backup", okRepairBackup, volume, {succeeds}},
          {"disk", okRepairWipe, disk, {}},
          {"other", okRepairFormat, other, {}}},
         {volume},
         {{"backup", osFailed, ssNone, ErrorCodes::resNotReady},
          {"disk", osFailed, ssNone, ErrorCodes::resNotReady, okRepairBackup},
          {"other", osCompleted, ssNone}},
         {},
         {}},
        {"a failed backup that succeeds at the next Start lets what it held back run",
         {{"backup", okRepairBackup, disk, {fails, succeeds}},
          {"disk", okRepairWipe, disk, {}},
          {"second backup", okRepairBackup, volume, {succeeds}}},
         {},
         {{"backup", osFailed, ssRunAgain, ErrorCodes::resOutOfSpace},
          {"disk", osPending, ssAfterGuard},
          {"second backup", osPending, ssAfterGuard}},
         {},
         {{"backup", osCompleted, ssNone},
          {"disk", osCompleted, ssNone},
          {"second backup", osCompleted, ssNone}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        MemoryDisks disks;
        const Platform::ScopedDeviceIo seam(disks);
        OperationTests::WorkerDevices devices;
        OperationManager manager;
        manager.setDeviceResolver(devices.resolver());
        OperationTests::QuietListener listener;
        manager.addListener(&listener);
        std::map<std::string, Operation*> byLabel;
        int node = 0;
        for (const Queued& queued : test.queue)
        {
            if (!devices.find(queued.device) &&
                std::find(test.goneAtFirst.begin(), test.goneAtFirst.end(), queued.device) == test.goneAtFirst.end())
            {
                if (queued.device[0] == 'L')
                    devices.addVolume(queued.device, "/dev/kiv-memory-" + std::to_string(node++), 1u << 20);
                else
                    devices.addDisk(queued.device, "/dev/kiv-memory-" + std::to_string(node++), 1u << 20);
            }
            Operation* operation = nullptr;
            if (isSafeguardKind(queued.kind))
                operation = new ScriptedSafeguard(queued.kind, queued.attempts, queued.device);
            else
                operation = new Behind(queued.device);
            byLabel[queued.label] = operation;
            manager.add(operation);
        }
        const auto expect = [&](const std::vector<Seen>& seen, const char* when) {
            SCOPED_TRACE(when);
            for (const Seen& expected : seen)
            {
                SCOPED_TRACE(expected.label);
                const Operation& operation = *byLabel.at(expected.label);
                const OperationStatus status = operation.getStatus();
                EXPECT_EQ(status.state, expected.state);
                EXPECT_EQ(status.result, expected.result) << ErrorCodes::resultName(status.result);
                EXPECT_EQ(status.lostGuardKind, expected.lostGuard);
                EXPECT_EQ(manager.nextStart(operation).step, expected.next)
                    << startStepName(manager.nextStart(operation).step);
            }
        };
        manager.start();
        OperationTests::runToEnd(manager);
        expect(test.afterFirst, "after the first Start");
        for (const std::string& gone : test.goneAtSecond)
            devices.forget(gone);
        manager.start();
        OperationTests::runToEnd(manager);
        expect(test.afterSecond, "after the second Start");
        manager.removeListener(&listener);
    }
}

TEST(QueueRules, DevicesShareDataWhenOneIsTheOtherOrLiesWithinIt)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool overlap;
    };
    const Case cases[] = {
        {"PD:/devices/block/sda@7", "PD:/devices/block/sda@7", true},
        {"PD:/devices/block/sda@7", "LD:/devices/block/sda/sda1@7", true},
        {"LD:/devices/block/sda/sda1@7", "PD:/devices/block/sda@7", true},
        {"PD:/devices/block/sda@7", "LD:/devices/block/sda@7", true},
        {"LD:/devices/block/sda/sda1@7", "LD:/devices/block/sda/sda2@7", false},
        {"PD:/devices/block/sda@7", "PD:/devices/block/sdab@7", false},
        {"PD:/devices/block/sda@7", "LD:/devices/block/sda/sda1@8", false},
        {"PD:/devices/block/sda@7", "PD:/devices/block/sda", false},
        {"PD:disk", "PD:disk", true},
        {"PD:disk", "PD:other", false},
    };
    for (const Case& test : cases)
    {
        Behind first(test.first);
        Behind second(test.second);
        EXPECT_EQ(sharesDevice(first, second), test.overlap) << test.first << " and " << test.second;
    }
}

} // namespace
