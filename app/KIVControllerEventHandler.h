#pragma once

#include "framework/ControllerEventHandler.h"

// What the program's controller tells its windows beyond the framework's
// events: the device list has been rescanned.
class KIVControllerEventHandler : public Application::GUIControllerEventHandler
{
public:
    virtual void onDeviceListChanged() = 0;
};
