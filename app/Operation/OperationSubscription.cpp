/*
 * Ties a listener to a manager by entering it among the manager's listeners and this object among
 * its subscriptions, and undoes both on destruction.
 */
#include "app/Operation/OperationSubscription.h"

#include "app/Operation/OperationManager.h"

namespace Operations
{

OperationSubscription::OperationSubscription(OperationManager& manager, OperationManagerEventHandler& listener)
{
    subscribe(manager, listener);
}

OperationSubscription::~OperationSubscription()
{
    unsubscribe();
}

void OperationSubscription::subscribe(OperationManager& manager, OperationManagerEventHandler& listener)
{
    unsubscribe();
    FManager = &manager;
    FListener = &listener;
    manager.addListener(&listener);
    manager.FSubscriptions.insert(this);
}

void OperationSubscription::unsubscribe()
{
    // A second call does nothing, so the destructor may follow an explicit unsubscribe.
    if (FManager == nullptr)
        return;
    FManager->removeListener(FListener);
    FManager->FSubscriptions.erase(this);
    FManager = nullptr;
    FListener = nullptr;
}

} // namespace Operations
