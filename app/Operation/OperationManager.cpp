/*
 * Keeps the queue of operations, runs it on a worker thread and turns the worker's announcements
 * into listener calls whenever tick is called. Each announcement handled is answered with
 * acknowledge, where true cancels the rest of the run. The thread object stands for the run: while
 * it exists, a second start does nothing and removal is refused, until the run is finished or shut
 * down. Between the start and the finish of an operation FCurrent points to it, and its status is
 * compared with the last snapshot to decide on progress calls.
 */
#include "app/Operation/OperationManager.h"

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationSubscription.h"

#include <cmath>

namespace Operations
{

namespace
{

// Decides whether listeners get a progress call: a status that differs only outside these fields
// is not told to them.
bool sameSnapshot(const OperationStatus& a, const OperationStatus& b)
{
    // A NaN progress never equals itself, so it always counts as changed.
    return a.progress == b.progress && a.passIndex == b.passIndex && a.elapsedUS == b.elapsedUS && a.state == b.state
        && a.result == b.result && a.currentSector == b.currentSector && a.ioByteCount == b.ioByteCount;
}

} // namespace

OperationManager::OperationManager() = default;

OperationManager::~OperationManager()
{
    // The worker reads the operations: it goes first.
    shutdown();
    for (OperationSubscription* subscription : FSubscriptions)
    {
        subscription->FManager = nullptr;
        subscription->FListener = nullptr;
    }
}

void OperationManager::shutdown()
{
    if (!FThread)
        return;
    // The cancel comes before the join, which would otherwise wait for the run to go to its end.
    // The flag for changed devices is read after the join, when the worker can no longer set it.
    FThread->acknowledge(true);
    FThread->join();
    FDevicesChanged = FDevicesChanged || FThread->devicesChanged();
    FThread.reset();
    FCurrent = nullptr;
}

void OperationManager::add(Operation* operation)
{
    if (!operation)
        return;
    Operation& added = *operation;
    // From now on the operation names the device it was queued for, whatever
    // comes under that name later.
    if (!added.getDeviceDescription().known())
        if (KIVDevice* device = FResolver ? FResolver(added) : added.findDevice())
            added.keepDevice(describeDevice(*device));
    // The id is the key: an operation added under an id already queued replaces and deletes the
    // earlier one.
    FOperations[operation->getId()].reset(operation);
    for (OperationManagerEventHandler* listener : FListeners)
        listener->onOperationAdded(added);
}

bool OperationManager::remove(const std::string& id)
{
    if (FThread)
        return false;
    auto found = FOperations.find(id);
    if (found == FOperations.end())
        return false;
    // Taken out of the map first, so listeners no longer find it by id but can still read it; it
    // is deleted on return.
    std::unique_ptr<Operation> removed = std::move(found->second);
    FOperations.erase(found);
    for (OperationManagerEventHandler* listener : FListeners)
        listener->onOperationRemoved(*removed);
    return true;
}

Operation* OperationManager::getOperation(const std::string& id) const
{
    auto found = FOperations.find(id);
    return found == FOperations.end() ? nullptr : found->second.get();
}

Operation* OperationManager::getOperationAt(int32_t index) const
{
    if (index < 0 || index >= getOperationCount())
        return nullptr;
    // The map orders ids as text, so "10" comes before "9", and reaching an index walks the
    // entries from the start.
    auto it = FOperations.begin();
    std::advance(it, index);
    return it->second.get();
}

bool OperationManager::hasPendingOperations() const
{
    for (const auto& entry : FOperations)
        if (entry.second->getStatus().state == osPending)
            return true;
    return false;
}

std::vector<StartStep> OperationManager::planStart() const
{
    return planUpTo(nullptr);
}

StartStep OperationManager::nextStart(const Operation& operation) const
{
    std::vector<StartStep> plan = planUpTo(&operation);
    // For an operation that is not queued the plan covers the whole queue and ends with another
    // one's step, hence the check of the last step.
    return !plan.empty() && plan.back().operation == &operation ? plan.back() : StartStep{};
}

std::vector<StartStep> OperationManager::planUpTo(const Operation* last) const
{
    // Only what is queued before an operation bears on it.
    std::vector<Operation*> queue;
    queue.reserve(FOperations.size());
    for (const auto& entry : FOperations)
    {
        queue.push_back(entry.second.get());
        if (entry.second.get() == last)
            break;
    }
    // Qualified because the member planStart hides the free function of that name.
    return Operations::planStart(queue, [this](const Operation& operation) {
        return FResolver ? FResolver(operation) : operation.findDevice();
    });
}

void OperationManager::start()
{
    if (FThread)
        return;
    FDevicesChanged = false;
    FCurrent = nullptr;
    FThread = std::make_unique<OperationThread>(*this);
    FThread->start();
}

void OperationManager::cancel()
{
    // The thread object stays, so that later ticks still deliver the finish and the end of the
    // run.
    if (FThread)
        FThread->acknowledge(true);
}

void OperationManager::tick()
{
    if (FThread)
        poll();
}

void OperationManager::poll()
{
    int32_t announcement = OperationThread::anNone;
    std::string id;
    const bool announced = FThread->getEvent(announcement, id);
    if (FCurrent)
    {
        // While an operation is current, an announcement is taken as its finish whatever its kind.
        // One refusal among the listeners makes ok false, and acknowledge(true) then stops the
        // run.
        if (announced)
        {
            const bool ok = notifyFinished(*FCurrent);
            FThread->acknowledge(!ok);
            FCurrent = nullptr;
        }
        else
        {
            const OperationStatus status = FCurrent->getStatus();
            if (sameSnapshot(status, FSnapshot))
                return;
            FSnapshot = status;
            for (OperationManagerEventHandler* listener : FListeners)
                listener->onOperationProgress(*FCurrent);
        }
    }
    else if (announced)
    {
        Operation* operation = getOperation(id);
        if (operation)
        {
            FSnapshot = operation->getStatus();
            // The start is told even if the finish is already there, so listeners see both calls
            // in order.
            bool ok = notifyStarted(*operation);
            if (announcement == OperationThread::anFinished)
            {
                // A cancel overtook the unread start: its finish came instead.
                ok = notifyFinished(*operation) && ok;
            }
            else
                FCurrent = operation;
            FThread->acknowledge(!ok);
        }
        else
            FThread->acknowledge(true);
    }
    if (FThread->isRunning())
        return;
    // Asked again only once the worker has stopped: an announcement posted after the first
    // getEvent would otherwise go with the thread object.
    int32_t late = OperationThread::anNone;
    std::string lateId;
    if (FThread->getEvent(late, lateId))
        return; // posted as the worker ended: the next poll delivers it
    finishRun();
}

void OperationManager::finishRun()
{
    // Read before the thread object goes. Listeners are told last, when isRunning is already
    // false, so one of them may start the next run or remove operations from its callback.
    FDevicesChanged = FThread->devicesChanged();
    FThread.reset();
    FCurrent = nullptr;
    notifyAllFinished();
}

bool OperationManager::notifyStarted(Operation& operation)
{
    bool ok = true;
    // The call stands left of the &&, so a refusal by one listener does not keep the others from
    // being told.
    for (OperationManagerEventHandler* listener : FListeners)
        ok = listener->onOperationStarted(operation) && ok;
    return ok;
}

bool OperationManager::notifyFinished(Operation& operation)
{
    bool ok = true;
    for (OperationManagerEventHandler* listener : FListeners)
        ok = listener->onOperationFinished(operation) && ok;
    return ok;
}

void OperationManager::notifyAllFinished()
{
    for (OperationManagerEventHandler* listener : FListeners)
        listener->onAllOperationsFinished();
}

} // namespace Operations
