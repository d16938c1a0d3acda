#pragma once

#include "app/KIVController.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/support/ControllerSandbox.h"

#include <functional>
#include <vector>

namespace AppTest
{

// What each rescan of the test controller finds.
using DeviceScript = std::function<void(ScriptedDeviceManager&)>;

// The program's controller with logging off, started as it is made, its
// devices from `script`.
class TestKIVController : public KIVController
{
public:
    TestKIVController();

    // Never the single-instance name, which the shipped data sets: a test
    // must not end itself, or signal a running program, as a later copy.
    bool usesSingleInstance() override { return false; }

    DeviceScript script;
};

// Controllers started one after another in the same sandbox share their
// settings.
using KIVSandbox = TestSupport::ControllerSandbox<TestKIVController>;

// The OEM values with those the controller needs to start; without settings
// they name no registry path.
TestSupport::SandboxContent kivContent(std::vector<TestSupport::OEMSetting> oem, bool withSettings = true);

// An icon group of one catch-all icon, enough for the controller to start.
std::vector<TestSupport::OEMSetting> iconOEM();
// The OEM value of a PNG image of one colour.
OEMPayload pngPayload(int size);

} // namespace AppTest
