#include "app/Operation/OperationThread.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/MediumWatch.h"
#include "app/Operation/OperationManager.h"
#include "core/ErrnoText.h"
#include "core/Log.h"
#include "devices/Device.h"
#include "devices/Linux/DeviceAccess.h"
#include "devices/Linux/DiskSequence.h"
#include "devices/Linux/NodeIdentity.h"
#include "devices/Linux/VolumeUnmount.h"
#include "platform/DeviceIo.h"

#include <atomic>
#include <cerrno>
#include <optional>

namespace Operations
{

using ErrorCodes::EResult;
using Devices::Linux::claimRunDevice;
using Devices::Linux::claimVolume;
using Devices::Linux::closeRunDevice;
using Devices::Linux::isOpenNodeMountedWithPartitions;
using Devices::Linux::openRunDevice;
using Devices::Linux::rereadPartitionTable;

namespace
{

// Nice steps below the thread that starts the worker, the GUI's.
constexpr int workerNiceSteps = 5;

bool isPhysical(const KIVDevice* device)
{
    return device && device->getDevice() && device->getDevice()->getDeviceClass() == Devices::dcPhysical;
}


} // namespace

OperationThread::OperationThread(OperationManager& manager) : Threads::Thread(nullptr), FManager(manager)
{
    setName("Operations");
}

OperationThread::~OperationThread()
{
    if (isRunning())
    {
        LOG_GLOBAL(Log::levError, "OperationThread::~OperationThread") << "destroyed while running";
        FCancel = true;
        requestStop();
        join();
    }
}

bool OperationThread::start()
{
    FJobs.clear();
    FFailedGuards.clear();
    // A backup or restore that stopped an earlier run goes again, in its place
    // ahead of the operations it held back; whatever has no device fails,
    // and everything else runs.
    std::vector<Operation*> rearmed;
    for (const StartStep& planned : FManager.planStart())
    {
        Operation& operation = *planned.operation;
        switch (planned.step)
        {
        case ssRunAgain:
            rearmed.push_back(&operation);
            addJob(operation, *planned.device);
            break;
        case ssRun:
        case ssAfterGuard:
            addJob(operation, *planned.device);
            break;
        case ssDeviceGone:
            LOG_GLOBAL(Log::levWarning, "OperationThread::start") << "no device " << operation.getDeviceIdentifier();
            failAtStart(operation, ErrorCodes::resNotReady, -1);
            if (!operation.getDeviceDescription().node.empty())
                operation.noteNodeGone(operation.getDeviceDescription().node, operation.nodeListsAnotherDevice());
            break;
        case ssGuardLost:
            LOG_GLOBAL(Log::levWarning, "OperationThread::start")
                << operation.getId() << " not run: " << planned.guard->getId() << " before it could not run";
            failAtStart(operation, ErrorCodes::resNotReady, planned.guard->getKind());
            break;
        case ssStaysFailed:
            operation.dropRerun();
            break;
        case ssNone:
            break;
        }
    }
    // The failed attempts were shown until now: the run is sure to start.
    for (Operation* operation : rearmed)
        operation->rearm();
    return Threads::Thread::start();
}

void OperationThread::addJob(Operation& operation, KIVDevice& device)
{
    // Queued before its device was known: what it finds now is what it was
    // started for.
    if (!operation.getDeviceDescription().known())
        operation.keepDevice(describeDevice(device));
    FJobs.push_back(Job{&operation, &device});
}

void OperationThread::failAtStart(Operation& operation, ErrorCodes::EResult result, int32_t lostGuardKind)
{
    OperationStatus status = operation.getStatus();
    status.state = osFailed;
    status.result = result;
    status.lostGuardKind = lostGuardKind;
    operation.setStatus(status);
}

void OperationThread::yieldToTheGui()
{
    // The window paints on the GUI thread while we wait for the devices: the
    // many wake-ups of small requests must not preempt it. A lower nice value
    // rather than a batch class, whose wake-ups wait for the next tick and
    // starve small requests on a busy machine.
    static std::atomic<bool> refusalLogged{false};
    if (Threads::lowerCurrentThreadPriority(workerNiceSteps))
        return;
    const int error = errno;
    if (!refusalLogged.exchange(true))
        LOG_GLOBAL(Log::levWarning, "OperationThread::yieldToTheGui")
            << "the worker keeps the GUI's priority: setpriority " << Utils::errnoText(error);
}

uint32_t OperationThread::run()
{
    yieldToTheGui();
    for (const Job& job : FJobs)
        prepareJob(job);
    for (size_t index = 0; index < FJobs.size(); ++index)
    {
        const Job& job = FJobs[index];
        // Behind a backup or restore of its device that failed in this run:
        // it waits, as it was, for that one to succeed.
        if (isHeldBack(index))
        {
            dropJob(job);
            continue;
        }
        signalStarted(job);
        if (FCancel)
        {
            // Answered by a cancel: never begun, and shown as cancelled so
            // that no later Start picks it up, unless it holds back the rest.
            OperationStatus status = job.operation->getStatus();
            status.state = osFailed;
            status.result = ErrorCodes::resCancelled;
            job.operation->setStatus(status);
            holdsBackTheRest(index);
            signalFinished(job);
            break;
        }
        executeJob(job);
        // Whatever the listeners answer: the operations of its device behind
        // a backup or restore that failed would work on data that is not
        // safe. Those of other devices go on.
        holdsBackTheRest(index);
        // A device that was not there is listed afresh after the run.
        if (lostItsDevice(*job.operation))
            markDevicesChanged();
        signalFinished(job);
        job.operation->releaseRetired();
        if (FCancel)
            break;
    }
    cleanupHandles();
    rereadPartitionTables();
    return 0;
}

bool OperationThread::holdsBackTheRest(size_t index)
{
    Operation& operation = *FJobs[index].operation;
    if (!isSafeguardKind(operation.getKind()) || operation.getStatus().state == osCompleted)
        return false;
    for (size_t later = index + 1; later < FJobs.size(); ++later)
        if (sharesDevice(operation, *FJobs[later].operation))
        {
            operation.markRerunDue();
            FFailedGuards.push_back(&operation);
            return true;
        }
    return false;
}

bool OperationThread::isHeldBack(size_t index) const
{
    const Operation& operation = *FJobs[index].operation;
    for (const Operation* guard : FFailedGuards)
        if (sharesDevice(*guard, operation))
            return true;
    return false;
}

bool OperationThread::lostItsDevice(const Operation& operation)
{
    const OperationStatus status = operation.getStatus();
    if (status.state != osFailed || !status.file.empty())
        return false;
    return !status.replacedNode.empty() || !status.removedNode.empty() || status.result == ErrorCodes::resNotFound ||
           status.result == ErrorCodes::resNotReady;
}

void OperationThread::dropJob(const Job& job)
{
    if (job.operation->getKind() == okRepairFormat)
        return;
    if (releaseJobHandles(job) != ErrorCodes::resOK)
        LOG_GLOBAL(Log::levWarning, "OperationThread::run")
            << "closing the device of " << job.operation->getId() << ", which was held back, failed";
}

void OperationThread::prepareJob(const Job& job)
{
    const OperationKind kind = job.operation->getKind();
    if (kind == okRepairFormat)
        return;
    const bool write = isWriteKind(kind);
    registerDevice(job.operation->getDeviceIdentifier(), write);
    if (!write || !isPhysical(job.device))
        return;
    for (int32_t i = 0; i < job.device->getLogicalDeviceCount(); ++i)
        if (const Devices::Device* volume = job.device->getLogicalDevice(i))
            registerDevice(volume->getIdentifier(), true);
}

void OperationThread::registerDevice(const std::string& identifier, bool write)
{
    Handle& handle = FHandles[identifier];
    ++handle.useCount;
    handle.write = handle.write || write;
}

void OperationThread::signalStarted(const Job& job)
{
    OperationStatus status = job.operation->getStatus();
    status.state = osInitializing;
    job.operation->setStatus(status);
    announce(anStarted, job);
}

void OperationThread::signalFinished(const Job& job)
{
    announce(anFinished, job);
}

void OperationThread::announce(int32_t announcement, const Job& job)
{
    {
        std::lock_guard<Threads::Mutex> lock(FMutex);
        FAnnouncement = announcement;
        FAnnouncedId = job.operation->getId();
        FAcknowledged = false;
        ++FSerial;
    }
    for (;;)
    {
        Threads::sleep(5);
        std::lock_guard<Threads::Mutex> lock(FMutex);
        if (FCancel || FAcknowledged)
        {
            FAcknowledged = false;
            return;
        }
    }
}

bool OperationThread::getEvent(int32_t& announcement, std::string& id)
{
    std::lock_guard<Threads::Mutex> lock(FMutex);
    if (FAnnouncement == anNone || FAcknowledged)
        return false;
    announcement = FAnnouncement;
    id = FAnnouncedId;
    FReadSerial = FSerial;
    return true;
}

void OperationThread::acknowledge(bool cancel)
{
    if (cancel)
        FCancel = true;
    std::lock_guard<Threads::Mutex> lock(FMutex);
    // An announcement posted after the one the GUI read (a finish that
    // overtook its start under Cancel) stays to be read.
    if (FSerial != FReadSerial)
        return;
    FAcknowledged = true;
    FAnnouncement = anNone;
}

bool OperationThread::devicesChanged()
{
    std::lock_guard<Threads::Mutex> lock(FMutex);
    return FDevicesChanged;
}

void OperationThread::markDevicesChanged()
{
    std::lock_guard<Threads::Mutex> lock(FMutex);
    FDevicesChanged = true;
}

void OperationThread::executeJob(const Job& job)
{
    Operation& operation = *job.operation;
    const bool format = operation.getKind() == okRepairFormat;
    OperationStatus status = operation.getStatus();
    operation.lendCancelFlag(&FCancel);
    operation.forgetKept();
    EResult result = operation.begin(job.device);
    int handle = -1;
    if (result == ErrorCodes::resOK && !format)
        result = acquireHandle(job, handle);
    if (result != ErrorCodes::resOK)
    {
        // With what begin told of its failure.
        status = operation.getStatus();
        status.state = osFailed;
        status.result = result;
        operation.setStatus(status);
        operation.end();
        operation.lendCancelFlag(nullptr);
        return;
    }
    status.state = osRunning;
    operation.setStatus(status);
    // A format unmounts and rewrites its volume on its own, whatever result
    // it ends with.
    if (format)
        markDevicesChanged();
    // The medium under the descriptor is asked about before every tick, and
    // once more before the run is credited to it: a change fails the
    // operation, whatever it read or wrote.
    std::optional<MediumWatch> watch;
    if (!format)
        operation.lendMediumWatch(&watch.emplace(FSysRoot, handle, operation.expectedNode(job.device->getPath())));
    while (!FCancel && operation.confirmMedium() && operation.tick(handle))
    {
    }
    // Whatever the operation still does with the descriptor on a thread of
    // its own ends before the last look at the medium.
    operation.ticksEnded();
    // What the run keeps was judged before it took its place (a backup's
    // image is checked before its rename): a change after that is not the
    // run's, and a failure reported then would deny an image that is there.
    if (!FCancel && !operation.isKept() && operation.getStatus().result == ErrorCodes::resOK)
        operation.confirmMedium();
    operation.lendMediumWatch(nullptr);
    OperationStatus final = operation.getStatus();
    final.state = osFinalizing;
    operation.setStatus(final);
    if (!format)
        releaseHandles(job);
    final = operation.getStatus();
    if (final.result != ErrorCodes::resOK)
        final.state = osFailed;
    else if (FCancel && !operation.isKept())
    {
        final.state = osFailed;
        final.result = ErrorCodes::resCancelled;
    }
    else
        final.state = osCompleted;
    operation.setStatus(final);
    operation.end();
    operation.lendCancelFlag(nullptr);
}

EResult OperationThread::acquireHandle(const Job& job, int& handle)
{
    auto entry = FHandles.find(job.operation->getDeviceIdentifier());
    if (entry == FHandles.end())
        return ErrorCodes::resInternalError;
    Handle& disk = entry->second;
    if (disk.fd < 0)
    {
        // A disk's write handle is set only once the whole claim holds: after
        // a failure the next operation on it tries every step again.
        const bool claimWholeDisk = disk.write && isPhysical(job.device);
        const Devices::Linux::NodeCheck check = jobCheck(job);
        const EResult opened = claimWholeDisk
                                   ? claimDisk(job, disk.fd, check)
                                   : openDevice(job.device->getPath(), disk.write, disk.write, disk.fd, check);
        if (opened != ErrorCodes::resOK)
        {
            noteNoDisk(*job.operation, job.device->getPath(), opened);
            return opened;
        }
    }
    handle = disk.fd;
    return ErrorCodes::resOK;
}

void OperationThread::noteNoDisk(Operation& operation, const std::string& node, EResult opened)
{
    // A node that cannot be opened, or whose check could not ask the
    // kernel, may simply hold nothing any more.
    if (opened != ErrorCodes::resNotFound && opened != ErrorCodes::resNotReady)
        return;
    const OperationStatus status = operation.getStatus();
    if (!status.replacedNode.empty() || !status.removedNode.empty() || !status.changedNode.empty())
        return;
    if (!Devices::Linux::nodeHoldsNoDisk(node))
        return;
    operation.noteNodeGone(node, false);
    markDevicesChanged();
}

Devices::Linux::NodeCheck OperationThread::jobCheck(const Job& job)
{
    return checkFor(*job.operation, job.operation->expectedNode(job.device->getPath()));
}

Devices::Linux::NodeCheck OperationThread::volumeCheck(const Job& job, const Devices::Device& volume)
{
    Devices::Linux::ExpectedNode expected;
    expected.node = volume.getUniquePath();
    expected.diskSequence = Devices::Linux::diskSequenceOf(volume.getIdentifier());
    if (Devices::DeviceSection placement; volume.getPlacement(placement))
        expected.placement = Devices::Linux::NodePlacement{placement.Offset, placement.Length};
    expected.blockSize = volume.getBlockSize();
    expected.blockCount = volume.getBlockCount();
    // A partition reads what its loop disk maps.
    expected.loop = job.operation->getDeviceDescription().loop;
    // The user chose the disk: a volume that moved is a change of the disk.
    return checkFor(*job.operation, std::move(expected), job.device->getPath());
}

Devices::Linux::NodeCheck OperationThread::checkFor(Operation& operation, Devices::Linux::ExpectedNode expected,
                                                    std::string wholeDisk)
{
    return [this, &operation, expected = std::move(expected), wholeDisk = std::move(wholeDisk)](int fd) {
        bool replaced = false;
        const EResult confirmed = operation.confirmNode(FSysRoot, fd, expected, replaced, wholeDisk);
        // The list is read again after the run, so that the newcomer shows
        // as a device of its own.
        if (replaced)
            markDevicesChanged();
        return confirmed;
    };
}

EResult OperationThread::claimDisk(const Job& job, int& fd, const Devices::Linux::NodeCheck& check)
{
    fd = -1;
    const std::string& path = job.device->getPath();
    // The disk is opened first, so that a user without rights loses no mount,
    // and judged before any of its volumes is unmounted.
    int first = -1;
    EResult result = openDevice(path, true, false, first, check);
    if (result != ErrorCodes::resOK)
        return result;
    // Each volume is unmounted and claimed; the claims are let go only for
    // the disk's own, which the kernel refuses while any partition is held.
    std::vector<Handle*> volumes;
    for (int32_t i = 0; i < job.device->getLogicalDeviceCount() && result == ErrorCodes::resOK; ++i)
    {
        const Devices::Device* volume = job.device->getLogicalDevice(i);
        if (!volume)
            continue;
        auto volumeEntry = FHandles.find(volume->getIdentifier());
        if (volumeEntry == FHandles.end())
        {
            result = ErrorCodes::resInternalError;
            break;
        }
        Handle& claim = volumeEntry->second;
        volumes.push_back(&claim);
        if (claim.fd < 0)
            result = openDevice(volume->getUniquePath(), claim.write, true, claim.fd, volumeCheck(job, *volume));
        // The disk is the one chosen, but a volume it had is gone (no node,
        // or a node without its partition): its partitions changed since the
        // write was queued.
        if ((result == ErrorCodes::resNotFound || result == ErrorCodes::resNotReady) &&
            job.operation->getStatus().replacedNode.empty())
        {
            LOG_GLOBAL(Log::levError, "OperationThread::acquireHandle")
                << volume->getUniquePath() << " of " << path << " is gone: its volumes changed since it was chosen";
            job.operation->noteVolumesChanged(path);
            markDevicesChanged();
            result = ErrorCodes::resNotReady;
        }
    }
    if (result == ErrorCodes::resOK)
    {
        // A partition the last rescan did not know is not in the table: ask
        // the system afresh before the disk is written.
        bool mounted = false;
        result = isOpenNodeMountedWithPartitions(first, path, mounted);
        if (result == ErrorCodes::resOK && mounted)
        {
            LOG_GLOBAL(Log::levWarning, "OperationThread::acquireHandle")
                << path << " or one of its partitions is mounted";
            result = ErrorCodes::resSharingViolation;
        }
    }
    // The disk's claim covers its partitions from here on: nobody mounts,
    // swaps on or claims one of them until the disk's handle is closed.
    for (Handle* claim : volumes)
    {
        if (claim->fd >= 0)
            closeRunDevice(claim->fd, claim->write);
        claim->fd = -1;
    }
    if (result == ErrorCodes::resOK)
        result = claimRunDevice(path, true, fd);
    if (result == ErrorCodes::resOK)
        result = check(fd);
    if (result != ErrorCodes::resOK && fd >= 0)
    {
        Platform::deviceIo().close(fd);
        fd = -1;
    }
    Platform::deviceIo().close(first);
    if (result == ErrorCodes::resOK)
        FRereadPaths.emplace(path, job.operation->expectedNode(path));
    return result;
}

void OperationThread::rereadPartitionTables()
{
    for (const auto& [path, expected] : FRereadPaths)
    {
        const auto check = [this, &expected](int fd) {
            Devices::Linux::ENodeFinding found = Devices::Linux::nfChosen;
            return Devices::Linux::confirmNode(FSysRoot, fd, expected, found);
        };
        if (const int reread = rereadPartitionTable(path, check); reread == -ESTALE)
            LOG_GLOBAL(Log::levWarning, "OperationThread::rereadPartitionTables")
                << "BLKRRPART " << path << " left out: the disk there is not the one written";
        else if (reread < 0)
            LOG_GLOBAL(Log::levInfo, "OperationThread::rereadPartitionTables")
                << "BLKRRPART " << path << ": " << Utils::errnoText(-reread);
        markDevicesChanged();
    }
    FRereadPaths.clear();
}

EResult OperationThread::openDevice(const std::string& path, bool write, bool lock, int& fd,
                                    const Devices::Linux::NodeCheck& check)
{
    fd = -1;
    if (lock)
    {
        bool unmounted = false;
        const EResult claimed = claimVolume(path, write, fd, unmounted, check);
        if (unmounted)
            markDevicesChanged();
        return claimed;
    }
    EResult result = openRunDevice(path, write, fd);
    if (result == ErrorCodes::resOK)
        result = check(fd);
    if (result != ErrorCodes::resOK && fd >= 0)
    {
        Platform::deviceIo().close(fd);
        fd = -1;
    }
    return result;
}

EResult OperationThread::releaseHandle(const std::string& identifier)
{
    auto entry = FHandles.find(identifier);
    if (entry == FHandles.end())
        return ErrorCodes::resOK;
    Handle& handle = entry->second;
    if (handle.useCount > 0)
        --handle.useCount;
    if (handle.useCount > 0 || handle.fd < 0)
        return ErrorCodes::resOK;
    const EResult closed = closeRunDevice(handle.fd, handle.write);
    if (handle.write)
        markDevicesChanged();
    handle.fd = -1;
    return closed;
}

void OperationThread::releaseHandles(const Job& job)
{
    const EResult result = releaseJobHandles(job);
    if (result == ErrorCodes::resOK)
        return;
    OperationStatus status = job.operation->getStatus();
    // A kept outcome (a backup's image) does not hang on the device's close.
    if (status.result == ErrorCodes::resOK && !job.operation->isKept())
    {
        status.result = result;
        job.operation->setStatus(status);
    }
}

EResult OperationThread::releaseJobHandles(const Job& job)
{
    EResult result = releaseHandle(job.operation->getDeviceIdentifier());
    if (isWriteKind(job.operation->getKind()) && isPhysical(job.device))
        for (int32_t i = 0; i < job.device->getLogicalDeviceCount(); ++i)
            if (const Devices::Device* volume = job.device->getLogicalDevice(i))
            {
                const EResult released = releaseHandle(volume->getIdentifier());
                if (result == ErrorCodes::resOK)
                    result = released;
            }
    return result;
}

void OperationThread::cleanupHandles()
{
    for (auto& [identifier, handle] : FHandles)
    {
        if (handle.fd < 0)
            continue;
        LOG_GLOBAL(Log::levWarning, "OperationThread::cleanupHandles")
            << "RefCount != 0 for " << identifier << ": " << handle.useCount;
        if (closeRunDevice(handle.fd, handle.write) != ErrorCodes::resOK)
            LOG_GLOBAL(Log::levWarning, "OperationThread::cleanupHandles") << "closing " << identifier << " failed";
        if (handle.write)
            markDevicesChanged();
    }
    FHandles.clear();
}

} // namespace Operations
