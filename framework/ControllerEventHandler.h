#pragma once

#include <string>

namespace Application
{

// Registers with the running controller when built, unregisters when
// destroyed; a handler built while no controller exists stays unregistered.
class ControllerEventHandler
{
public:
    ControllerEventHandler();
    virtual ~ControllerEventHandler();
    ControllerEventHandler(const ControllerEventHandler&) = delete;
    ControllerEventHandler& operator=(const ControllerEventHandler&) = delete;

    virtual void onOEMLoaded() = 0;
    virtual void onTranslationChanged() = 0;
    virtual void onConfigurationLoaded() = 0;
    virtual void onMessage(std::string text) = 0;
    virtual void onKeySequence(std::string) {}
    virtual void onSecondaryInstanceSignal() {}
};

class GUIControllerEventHandler : public ControllerEventHandler
{
public:
    virtual void onTimer() = 0;
};

} // namespace Application
