/*
 * Keeps the set of event handlers and passes the controller's events to them. A handler adds
 * itself in its constructor and removes itself in its destructor; while a notification runs, both
 * changes wait in pending sets until the outermost notification ends. The event methods each send
 * one handler method through forEachEventHandler, and onTranslationChanged first raises the
 * counter that translationRevision returns.
 */
#include "framework/Controller.h"

#include "core/Log.h"
#include "framework/ControllerEventHandler.h"

#include <atomic>

namespace Application
{

ControllerEventHandler::ControllerEventHandler()
{
    if (Controller::instance)
        Controller::instance->registerEventHandler(this);
    else
        LOG_GLOBAL(Log::levError, "Application::ControllerEventHandler::ControllerEventHandler")
            << "No controller to register with";
}

ControllerEventHandler::~ControllerEventHandler()
{
    // The controller's destructor sets instance to null first, so a handler may outlive the
    // controller.
    if (Controller::instance)
        Controller::instance->unregisterEventHandler(this);
}

void Controller::registerEventHandler(ControllerEventHandler* handler)
{
    if (FNotificationDepth == 0)
    {
        FRegistered.insert(handler);
        return;
    }
    // A handler that left and came back within one notification is still in FRegistered, so taking
    // back its removal is enough.
    FPendingRemovals.erase(handler);
    if (FRegistered.count(handler) == 0)
        FPendingAdditions.insert(handler);
}

void Controller::unregisterEventHandler(ControllerEventHandler* handler)
{
    if (FNotificationDepth == 0)
    {
        FRegistered.erase(handler);
        return;
    }
    FPendingAdditions.erase(handler);
    // The entry stays until the outermost end, because erasing it here could break a loop over
    // FRegistered; the loop skips it meanwhile.
    if (FRegistered.count(handler) != 0)
        FPendingRemovals.insert(handler);
}

void Controller::beginNotification()
{
    ++FNotificationDepth;
}

void Controller::endNotification()
{
    // In a nested notification the depth falls from 2 to 1 and the outer loop still walks the set,
    // so only the step to 0 applies the changes.
    if (--FNotificationDepth != 0)
        return;
    FRegistered.insert(FPendingAdditions.begin(), FPendingAdditions.end());
    FPendingAdditions.clear();
    // The order of the two steps does not matter: registering and unregistering each clear the
    // other's entry, so no handler is in both sets.
    for (ControllerEventHandler* handler : FPendingRemovals)
        FRegistered.erase(handler);
    FPendingRemovals.clear();
}

void Controller::notifyEventHandlers(void (ControllerEventHandler::*operation)())
{
    forEachEventHandler([operation](ControllerEventHandler& handler) { (handler.*operation)(); });
}

void Controller::notifyEventHandlers(void (ControllerEventHandler::*operation)(std::string), const std::string& text)
{
    forEachEventHandler([operation, &text](ControllerEventHandler& handler) { (handler.*operation)(text); });
}

void Controller::onOEMLoaded()
{
    notifyEventHandlers(&ControllerEventHandler::onOEMLoaded);
}

namespace
{

std::atomic<uint64_t> translationChanges{0};

} // namespace

uint64_t translationRevision()
{
    return translationChanges.load();
}

void Controller::onTranslationChanged()
{
    // Counted before the handlers run, so that what they repaint is made
    // with the new texts.
    ++translationChanges;
    notifyEventHandlers(&ControllerEventHandler::onTranslationChanged);
}

void Controller::onConfigurationLoaded()
{
    notifyEventHandlers(&ControllerEventHandler::onConfigurationLoaded);
}

void Controller::broadcastMessage(const std::string& text)
{
    notifyEventHandlers(&ControllerEventHandler::onMessage, text);
}

void Controller::onKeySequence(const std::string& name)
{
    notifyEventHandlers(&ControllerEventHandler::onKeySequence, name);
}

void Controller::handleSignalFromSecondaryInstance()
{
    LOG_OBJECT(Log::levDebug, "Application::Controller::handleSignalFromSecondaryInstance")
        << "Signal from secondary instance";
    notifyEventHandlers(&ControllerEventHandler::onSecondaryInstanceSignal);
}

} // namespace Application
