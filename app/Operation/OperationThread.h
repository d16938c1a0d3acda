#pragma once

#include "app/Operation/Operation.h"
#include "app/Operation/StartPlan.h"
#include "core/ErrorCodes.h"
#include "core/Mutex.h"
#include "core/Thread.h"
#include "devices/Linux/DeviceAccess.h"
#include "devices/Linux/NodeIdentity.h"
#include "platform/SysRoot.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

class KIVDevice;

namespace Devices
{
class Device;
}

namespace Operations
{

class OperationManager;

// Runs the manager's pending operations one after another. Each device is
// opened once for the run; start and finish of every operation are announced
// and wait for the GUI's acknowledgement, which the manager's poll gives.
class OperationThread : public Threads::Thread
{
public:
    enum EAnnouncement : int32_t
    {
        anNone = 0,
        anStarted = 1,
        anFinished = 2,
    };

    // How an operation finds its device wrapper; the controller's by default.
    using DeviceResolver = std::function<KIVDevice*(const Operation&)>;

    // The manager's resolver finds the devices.
    explicit OperationThread(OperationManager& manager);
    ~OperationThread() override;

    // GUI thread. Follows the manager's plan of the queue: takes the pending
    // operations and, in its place among them, any backup or restore that
    // held back operations of its device in an earlier run; fails at once
    // those whose device is gone and those whose backup or restore cannot
    // run. The rest runs.
    bool start() override;
    uint32_t run() override;
    // Puts the calling thread below the GUI thread, as the worker runs; a
    // refusal is logged once and the work goes on.
    static void yieldToTheGui();

    // GUI side of the hand-shake: the announcement not yet acknowledged.
    bool getEvent(int32_t& announcement, std::string& id);
    // Cancel is only ever set here, never cleared.
    void acknowledge(bool cancel);
    bool cancelRequested() const { return FCancel.load(); }
    bool devicesChanged();

private:
    struct Job
    {
        Operation* operation;
        KIVDevice* device;
    };
    struct Handle
    {
        bool write = false;
        int32_t useCount = 0;
        int fd = -1;
    };

    // Pairs the operation with its listed device.
    void addJob(Operation& operation, KIVDevice& device);
    // Fails an operation that Start does not run, without touching its
    // device; `lostGuardKind` is the kind of the backup or restore before it
    // that could not run, -1 for none.
    void failAtStart(Operation& operation, ErrorCodes::EResult result, int32_t lostGuardKind);
    // Whether the job is a backup or restore that did not succeed with jobs
    // of its device behind it; it is then marked to run again first, and
    // those jobs are held back.
    bool holdsBackTheRest(size_t index);
    bool isHeldBack(size_t index) const;
    // Whether the operation failed because its device was not there or not
    // the one chosen.
    static bool lostItsDevice(const Operation& operation);
    // A job held back: its share of the handles goes, its snapshot stays.
    void dropJob(const Job& job);
    void prepareJob(const Job& job);
    void registerDevice(const std::string& identifier, bool write);
    void signalStarted(const Job& job);
    void signalFinished(const Job& job);
    void announce(int32_t announcement, const Job& job);
    void executeJob(const Job& job);
    ErrorCodes::EResult acquireHandle(const Job& job, int& handle);
    // Opens (or, with `lock`, unmounts and claims) the node and lets `check`
    // judge every descriptor before anything is done with it.
    ErrorCodes::EResult openDevice(const std::string& path, bool write, bool lock, int& fd,
                                   const Devices::Linux::NodeCheck& check);
    // The write handle of a whole disk: its volumes unmounted, nothing of it
    // mounted, then the disk claimed exclusively in place of its volumes.
    ErrorCodes::EResult claimDisk(const Job& job, int& fd, const Devices::Linux::NodeCheck& check);
    // Whether a descriptor refers to the device the job was queued for: the
    // disk sequence of its identifier, a volume's place on its disk, and
    // where the kernel has no sequence, its size and names. A refusal for
    // another disk names the node in the operation's snapshot.
    Devices::Linux::NodeCheck jobCheck(const Job& job);
    // The same for a volume of a disk the job writes, as the disk's rescan
    // listed it; a refusal names the disk, whose volumes changed.
    Devices::Linux::NodeCheck volumeCheck(const Job& job, const Devices::Device& volume);
    // Publishes that the node a run could not open or confirm holds no disk
    // now, where nothing else was found there.
    void noteNoDisk(Operation& operation, const std::string& node, ErrorCodes::EResult opened);
    // `wholeDisk`: the disk whose volume `expected` is, for a write of the
    // whole disk; a refusal then names it.
    Devices::Linux::NodeCheck checkFor(Operation& operation, Devices::Linux::ExpectedNode expected,
                                       std::string wholeDisk = std::string());
    void releaseHandles(const Job& job);
    ErrorCodes::EResult releaseJobHandles(const Job& job);
    ErrorCodes::EResult releaseHandle(const std::string& identifier);
    void cleanupHandles();
    // Once every handle is closed, the kernel re-reads the partition tables
    // of the disks written, each through a descriptor confirmed to be the
    // disk written (never another that came under its name); best effort.
    void rereadPartitionTables();
    void markDevicesChanged();

    OperationManager& FManager;
    // Where the checks ask the kernel what a descriptor refers to.
    Platform::SysRoot FSysRoot;
    std::vector<Job> FJobs;
    // The backups and restores of this run that failed with jobs of their
    // devices behind them.
    std::vector<const Operation*> FFailedGuards;
    std::map<std::string, Handle> FHandles;
    // The disks written, by node, with what their claims were confirmed
    // against.
    std::map<std::string, Devices::Linux::ExpectedNode> FRereadPaths;
    Threads::Mutex FMutex;
    int32_t FAnnouncement = anNone;
    std::string FAnnouncedId;
    bool FAcknowledged = false;
    uint64_t FSerial = 0;
    uint64_t FReadSerial = 0;
    bool FDevicesChanged = false;
    std::atomic<bool> FCancel{false};
};

} // namespace Operations
