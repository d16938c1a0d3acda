#pragma once

#include "core/SingleInstance.h"

namespace Application
{

// Hands a later copy's signal to the running controller.
class ControllerSingleInstance : public Utils::SingleInstance
{
public:
    using Utils::SingleInstance::SingleInstance;
    void activated() override;
};

} // namespace Application
