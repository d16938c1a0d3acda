#pragma once

namespace Operations
{

class OperationManager;
class OperationManagerEventHandler;

// A listener's place among a manager's listeners for as long as this object
// lives: a window that holds one as a member cannot be told of a run after it
// is gone. A manager that goes first leaves it empty.
class OperationSubscription
{
public:
    OperationSubscription() = default;
    OperationSubscription(OperationManager& manager, OperationManagerEventHandler& listener);
    ~OperationSubscription();
    OperationSubscription(const OperationSubscription&) = delete;
    OperationSubscription& operator=(const OperationSubscription&) = delete;

    // Ends the current subscription, if any, and starts this one.
    void subscribe(OperationManager& manager, OperationManagerEventHandler& listener);
    void unsubscribe();
    bool isSubscribed() const { return FManager != nullptr; }

private:
    friend class OperationManager;

    OperationManager* FManager = nullptr;
    OperationManagerEventHandler* FListener = nullptr;
};

} // namespace Operations
