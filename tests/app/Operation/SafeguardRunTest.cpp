// A backup or restore that did not succeed holds back what is queued behind
// it, in the worker and the manager themselves: listeners that let every run
// go on, disks in memory behind the device seam.

#include "app/Operation/OperationManager.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/app/Operation/WorkerKit.h"

#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cerrno>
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

TEST_F(SafeguardRun, AFailedBackupOrRestoreRunsAgainFirstAndNothingBehindItRunsBeforeItSucceeded)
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

        // The listeners let the run go on: the worker stops it itself.
        EXPECT_EQ(run(), std::vector<std::string>{guard->getId()});
        EXPECT_EQ(behind->begun, 0);
        EXPECT_EQ(elsewhere->begun, 0);
        EXPECT_EQ(behind->getStatus().state, osPending);
        // Until the next Start, the failed attempt is what there is to show.
        EXPECT_EQ(guard->getStatus().state, osFailed);
        EXPECT_EQ(guard->getStatus().result, test.result);
        EXPECT_EQ(guard->getStatus().progress, test.progress);
        EXPECT_TRUE(FManager.hasPendingOperations());

        // Start: the failed one first, and it stops the run again.
        EXPECT_EQ(run(), std::vector<std::string>{guard->getId()});
        EXPECT_EQ(guard->attempts, 2);
        EXPECT_EQ(guard->getStatus().result, test.result);
        EXPECT_EQ(behind->begun, 0);
        EXPECT_EQ(elsewhere->begun, 0);

        // It succeeds: then the rest runs, after it.
        EXPECT_EQ(run(), (std::vector<std::string>{guard->getId(), behind->getId(), elsewhere->getId()}));
        EXPECT_EQ(guard->getStatus().state, osCompleted);
        EXPECT_EQ(guard->getStatus().result, ErrorCodes::resOK);
        EXPECT_EQ(guard->getStatus().elapsedUS, 1000u) << "the earlier attempts' time counted in";
        EXPECT_EQ(behind->getStatus().state, osCompleted);
        EXPECT_EQ(elsewhere->getStatus().state, osCompleted);

        // Once it succeeded it is done: a later run leaves it be.
        auto* later = new Behind;
        FManager.add(later);
        EXPECT_EQ(run(), std::vector<std::string>{later->getId()});
        EXPECT_EQ(guard->attempts, 3);
    }
}

// A Start refused for a missing device runs nothing, the failed attempt
// included: it still shows as it ended, and still comes first next time.
TEST_F(SafeguardRun, AStartRefusedForAMissingDeviceLeavesTheFailedAttemptShown)
{
    auto* guard = new ScriptedSafeguard(okRepairBackup, {{ErrorCodes::resOK, ErrorCodes::resOutOfSpace},
                                                         {ErrorCodes::resOK, ErrorCodes::resOK}});
    auto* behind = new Behind;
    FManager.add(guard);
    FManager.add(behind);
    run();
    auto* orphan = new Behind("PD:gone");
    FManager.add(orphan);

    EXPECT_TRUE(run().empty());
    EXPECT_EQ(orphan->getStatus().result, ErrorCodes::resNotReady);
    EXPECT_EQ(guard->attempts, 1);
    EXPECT_EQ(guard->getStatus().state, osFailed);
    EXPECT_EQ(guard->getStatus().result, ErrorCodes::resOutOfSpace);
    EXPECT_EQ(guard->getStatus().progress, 0.5f);

    EXPECT_EQ(run(), (std::vector<std::string>{guard->getId(), behind->getId()}));
    EXPECT_EQ(behind->getStatus().state, osCompleted);
}

// Held back is only what was queued behind it when it failed.
TEST_F(SafeguardRun, ABackupThatFailedLastInItsRunHoldsNothingBack)
{
    auto* guard = new ScriptedSafeguard(okRepairBackup, {{ErrorCodes::resOK, ErrorCodes::resOutOfSpace}});
    FManager.add(guard);
    run();
    ASSERT_EQ(guard->getStatus().state, osFailed);
    auto* later = new Behind;
    FManager.add(later);
    EXPECT_EQ(run(), std::vector<std::string>{later->getId()});
    EXPECT_EQ(guard->attempts, 1);
    EXPECT_EQ(guard->getStatus().result, ErrorCodes::resOutOfSpace);
}

// A backup whose disk was unplugged at Start: once it is back, the backup
// still runs before what followed it.
TEST_F(SafeguardRun, ABackupWhoseDeviceWasMissingAtStartStillComesFirst)
{
    auto* guard = new ScriptedSafeguard(okRepairBackup, {{ErrorCodes::resOK, ErrorCodes::resOK}}, "PD:late");
    auto* behind = new Behind;
    FManager.add(guard);
    FManager.add(behind);
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(guard->getStatus().result, ErrorCodes::resNotReady);
    FDevices.addDisk("PD:late", "/dev/kiv-memory-late", 1u << 20);
    EXPECT_EQ(run(), (std::vector<std::string>{guard->getId(), behind->getId()}));
    EXPECT_EQ(guard->getStatus().state, osCompleted);
    EXPECT_EQ(behind->getStatus().state, osCompleted);
}

} // namespace
