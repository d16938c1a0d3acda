#pragma once

#include "app/Operation/Operation.h"
#include "app/Operation/OperationThread.h"
#include "app/Operation/StartPlan.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Operations
{

class OperationSubscription;

// Told on the GUI thread, from the manager's tick.
class OperationManagerEventHandler
{
public:
    virtual ~OperationManagerEventHandler() = default;
    virtual void onOperationAdded(Operation& operation) = 0;
    virtual void onOperationRemoved(Operation& operation) = 0;
    virtual void onOperationProgress(Operation& operation) = 0;
    // False from any listener stops the run after this operation.
    virtual bool onOperationFinished(Operation& operation) = 0;
    // False from any listener cancels the run.
    virtual bool onOperationStarted(Operation& operation) = 0;
    virtual void onAllOperationsFinished() = 0;
};

// Owns the queued operations and runs the pending ones on a worker thread.
// Everything here is called on the GUI thread, which never waits for the worker.
class OperationManager
{
public:
    OperationManager();
    ~OperationManager();
    OperationManager(const OperationManager&) = delete;
    OperationManager& operator=(const OperationManager&) = delete;

    // Takes ownership. Accepted during a run, which does not pick it up.
    void add(Operation* operation);
    // Refused (false) while a run exists.
    bool remove(const std::string& id);
    Operation* getOperation(const std::string& id) const;
    int32_t getOperationCount() const { return static_cast<int32_t>(FOperations.size()); }
    // In id order; null out of range.
    Operation* getOperationAt(int32_t index) const;
    bool hasPendingOperations() const;
    // What the next Start does with each operation, in id order, and with
    // one of them: the worker's own plan, for the window to tell.
    std::vector<StartStep> planStart() const;
    // A step of no operation (ssNone) for one not in the queue.
    StartStep nextStart(const Operation& operation) const;
    bool isRunning() const { return FThread != nullptr; }

    // A window listens through an OperationSubscription, which ends itself.
    void addListener(OperationManagerEventHandler* listener) { FListeners.insert(listener); }
    void removeListener(OperationManagerEventHandler* listener) { FListeners.erase(listener); }

    void start();
    // Sets the worker's cancel flag and returns; the run ends on a later tick.
    void cancel();
    void tick();
    // Program exit: cancels a run and waits for its worker, telling no one.
    void shutdown();

    // Devices were written, unmounted or re-read by the last run; cleared by start.
    bool devicesChanged() const { return FDevicesChanged; }

    // Tests run operations without the application controller.
    void setDeviceResolver(OperationThread::DeviceResolver resolver) { FResolver = std::move(resolver); }

private:
    friend class OperationSubscription;

    void poll();
    // The plan of the queue, up to and with `last` (all of it for null).
    std::vector<StartStep> planUpTo(const Operation* last) const;
    bool notifyStarted(Operation& operation);
    bool notifyFinished(Operation& operation);
    void notifyAllFinished();
    void finishRun();

    std::map<std::string, std::unique_ptr<Operation>> FOperations;
    std::set<OperationManagerEventHandler*> FListeners;
    // Emptied by the destructor, so that none of them reaches back here.
    std::set<OperationSubscription*> FSubscriptions;
    std::unique_ptr<OperationThread> FThread;
    OperationStatus FSnapshot;
    Operation* FCurrent = nullptr;
    bool FDevicesChanged = false;
    OperationThread::DeviceResolver FResolver;
};

} // namespace Operations
