#pragma once

#include "app/KIVController.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/support/OEMFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPaths.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppTest
{

// The program's controller with logging off, its devices from a script.
class TestKIVController : public KIVController
{
public:
    TestKIVController() : KIVController(true, false) {}

    // Never the single-instance name, which the shipped data sets: a test
    // must not end itself, or signal a running program, as a later copy.
    bool usesSingleInstance() override { return false; }
};

// What each rescan of the test controller finds.
using DeviceScript = std::function<void(ScriptedDeviceManager&)>;

// A working folder with the OEM file, home, data and registry folders of its
// own; controllers started in it one after another share their settings.
class KIVControllerRun
{
public:
    explicit KIVControllerRun(std::vector<TestSupport::OEMSetting> oem, bool withSettings = true);
    // With a copy of a ready OEM file (the shipped data) as its KIV.OEM.
    struct OEMFileCopy
    {
        std::string path;
    };
    explicit KIVControllerRun(const OEMFileCopy& oemFile);
    ~KIVControllerRun();
    KIVControllerRun(const KIVControllerRun&) = delete;
    KIVControllerRun& operator=(const KIVControllerRun&) = delete;

    // Deletes the running controller (saving its settings) and starts another.
    TestKIVController& start();
    void stop();

    TestKIVController& operator*() { return *FController; }
    TestKIVController* operator->() { return FController.get(); }

    DeviceScript script;

private:
    KIVControllerRun();
    void enterFolder();

    TestSupport::TempDir FDir;
    TestSupport::TempRegistry FRegistry;
    TestSupport::ScopedEnvironment FHome;
    TestSupport::ScopedEnvironment FData;
    TestSupport::ScopedEnvironment FLanguage;
    std::string FOldDir;
    std::unique_ptr<TestKIVController> FController;
};

// An icon group of one catch-all icon, enough for the controller to start.
std::vector<TestSupport::OEMSetting> iconOEM();
// The OEM value of a PNG image of one colour.
OEMPayload pngPayload(int size);

} // namespace AppTest
