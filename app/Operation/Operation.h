#pragma once

#include "app/Operation/DeviceDescription.h"
#include "app/Operation/OperationTypes.h"
#include "core/ErrorCodes.h"
#include "core/Mutex.h"
#include "devices/Linux/NodeIdentity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class KIVDevice;

namespace Translation
{
class VariableSet;
}

namespace Operations
{

class MediumWatch;

// One unit of work on one device. The worker calls begin, then tick while it
// returns true, then end; the GUI thread only reads the snapshot.
class Operation
{
public:
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    virtual void exportVariables(Translation::VariableSet& variables) const;
    virtual ErrorCodes::EResult begin(KIVDevice* device) = 0;
    // `device` is the descriptor the worker opened for the run, -1 for none.
    virtual bool tick(int device) = 0;
    // No tick follows, whether the last one finished the work or a cancel
    // stopped it: whatever the operation still does with the descriptor on
    // a thread of its own ends here, before the worker closes it.
    virtual void ticksEnded() {}
    virtual void end() = 0;
    // Lets go of what the run kept open past its end because letting it go
    // is slow (the blocks of a file it replaced), once the run's finish is
    // announced: nobody waits for it then.
    virtual void releaseRetired() {}

    OperationStatus getStatus() const;
    void setStatus(const OperationStatus& status);
    // A backup or restore that failed with operations of its device queued
    // behind it: the next Start runs it again first, while its device is
    // listed. Its snapshot shows the failed attempt until then.
    void markRerunDue() { FRerunDue = true; }
    bool isRerunDue() const { return FRerunDue; }
    // Its device went: it stays failed as it ended, and runs no more; every
    // later Start plans it so, and its row keeps saying why.
    void dropRerun()
    {
        FRerunDue = false;
        FStaysFailed = true;
    }
    bool staysFailed() const { return FStaysFailed; }
    // Pending again with a fresh snapshot and clock, no rerun due, to run once
    // more. Only while no worker runs it.
    void rearm();

    void startClock();
    void stopClock();
    // A transfer timed elsewhere (on a thread of the operation's own) counts
    // like one inside the clock.
    void addTransferTime(uint64_t microseconds);
    // Transfer time only: the clock runs inside the ticks' transfers.
    uint64_t elapsedUS() const;
    float totalProgress(float passFraction) const;

    OperationKind getKind() const { return FKind; }
    const std::string& getId() const { return FId; }
    const std::string& getDeviceIdentifier() const { return FDeviceIdentifier; }
    // The passes a run makes over its device. A kind whose passes follow its
    // parameters answers from them, so that the grid and the report show
    // the count while the operation waits in the queue, not only once it runs.
    virtual int32_t getPassCount() const { return 1; }

    // What the operation knows of its device from when it was queued; set on
    // the GUI thread before a worker runs it, read by both.
    const DeviceDescription& getDeviceDescription() const { return FDeviceDescription; }
    void keepDevice(DeviceDescription description) { FDeviceDescription = std::move(description); }

    // What the kernel must confirm of a descriptor opened on `node` for it to
    // be this operation's device: its identifier's disk sequence and what was
    // kept of it.
    Devices::Linux::ExpectedNode expectedNode(const std::string& node) const;
    // Asks the kernel whether the descriptor refers to the expected device;
    // another disk found there is published in the snapshot (replacedNode),
    // no disk at all as removedNode, and either is told through `replaced`. With `wholeDisk`, the
    // descriptor is one of the volumes of that disk, which a write of the
    // whole disk claims: a refusal names the disk, whose volumes changed.
    ErrorCodes::EResult confirmNode(const Platform::SysRoot& root, int fd,
                                    const Devices::Linux::ExpectedNode& expected, bool& replaced,
                                    const std::string& wholeDisk = std::string());
    // Publishes that the volumes of `disk` are no longer those it had when
    // the operation was queued.
    void noteVolumesChanged(const std::string& disk);
    // Publishes that `node` holds no disk now, or that the disk it held for
    // the task is another one (`another`), when nothing else was published:
    // for a task that fails before it could open its node.
    void noteNodeGone(const std::string& node, bool another);

    // The application controller's wrapper for the device identifier (through
    // the finder it hands in), listed or not; null when the device is gone.
    KIVDevice* findDevice() const;
    // Whether another device is listed now under the node of the device it
    // was queued for (replaced), rather than none (removed); false where
    // that node was never known.
    bool nodeListsAnotherDevice() const;

    // The worker lends its cancel flag for the run (null takes it back), so
    // that a long tick can stop between its requests.
    void lendCancelFlag(const std::atomic<bool>* cancel) { FCancel = cancel; }
    bool cancelRequested() const { return FCancel && FCancel->load(); }

    // The worker lends the watch over the medium under the descriptor it
    // holds for the operation (null takes it back).
    void lendMediumWatch(MediumWatch* watch) { FMediumWatch = watch; }
    // Whether the medium is still the one the operation was started on; true
    // without a watch. A change fails the operation (resNotReady, the node in
    // changedNode), as does a medium the kernel can no longer tell. Between
    // ticks and before anything is kept of the run, on the worker; between
    // the requests an operation reads ahead, on the thread that reads them.
    bool confirmMedium();

    // The run's outcome is on disk for good (a backup's image took its
    // name): what comes after, a change of the medium or Cancel, can no
    // longer undo it, so the run is reported as what it left. Cleared when
    // a run begins.
    void noteKept() { FKept = true; }
    bool isKept() const { return FKept; }
    void forgetKept() { FKept = false; }

protected:
    Operation(OperationKind kind, const std::string& deviceIdentifier);

    // Monotonic microseconds; a test double may drive its own clock.
    virtual uint64_t nowUS() const;

private:
    OperationKind FKind;
    std::string FDeviceIdentifier;
    DeviceDescription FDeviceDescription;
    std::string FId;
    mutable Threads::Mutex FMutex;
    OperationStatus FStatus;
    uint64_t FAccumulatedUS = 0;
    uint64_t FClockStart = 0; // 0: stopped
    const std::atomic<bool>* FCancel = nullptr;
    MediumWatch* FMediumWatch = nullptr;
    std::atomic<bool> FRerunDue{false};
    std::atomic<bool> FKept{false};
    std::atomic<bool> FStaysFailed{false};
};

// The application controller hands in how a device identifier becomes its
// wrapper; an empty finder (no controller) finds nothing.
using DeviceFinder = std::function<KIVDevice*(const std::string& identifier)>;
void setDeviceFinder(DeviceFinder finder);
// And which listed device goes by a node now; the same finder type, given
// the node.
void setNodeFinder(DeviceFinder finder);

} // namespace Operations
