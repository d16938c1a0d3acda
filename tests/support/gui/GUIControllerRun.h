#pragma once

#include "framework/ControllerEventHandler.h"
#include "framework/GUIController.h"
#include "tests/support/OEMFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPaths.h"

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace FrameworkTest
{

// Records what the GUI controller tells the program.
class RecordingGUIController : public Application::GUIController
{
public:
    using GUIController::GUIController;

    void onKeySequence(const std::string& name) override { keySequences.push_back(name); }
    void onSplashCreated(wxFrame* frame) override { splashCreated = frame; }

    std::vector<std::string> keySequences;
    wxFrame* splashCreated = nullptr;
};

// A GUI controller of this test process started in a temporary working folder
// that holds its OEM file, with home, data and registry folders of its own.
class GUIControllerRun
{
public:
    // Without settings, the OEM data names no registry path: the controller
    // then has no settings tree.
    explicit GUIControllerRun(std::vector<TestSupport::OEMSetting> oem = {}, bool withSettings = true)
        : FHome("HOME", FDir.file("home").c_str()), FData("XDG_DATA_HOME", FDir.file("data").c_str()),
          FLanguage("LANGUAGE", "en")
    {
        for (TestSupport::OEMSetting& setting : TestSupport::startableOEM("GUIControllerTest"))
            if (withSettings || setting.path != "Settings/RegistryPath")
                oem.push_back(std::move(setting));
        TestSupport::writeOEMFile(FDir.file("KIV.OEM"), oem);
        char current[4096];
        FOldDir = ::getcwd(current, sizeof(current)) ? current : "/";
        if (::chdir(FDir.path().c_str()) == 0)
            FController = std::make_unique<RecordingGUIController>("", "KIV.OEM", true);
    }
    ~GUIControllerRun()
    {
        // A splash left up would stand over the next test's windows.
        if (FController)
            FController->closeSplash();
        FController.reset();
        if (::chdir(FOldDir.c_str()) != 0)
            FOldDir.clear();
    }
    GUIControllerRun(const GUIControllerRun&) = delete;
    GUIControllerRun& operator=(const GUIControllerRun&) = delete;

    RecordingGUIController& operator*() { return *FController; }
    RecordingGUIController* operator->() { return FController.get(); }

private:
    TestSupport::TempDir FDir;
    TestSupport::TempRegistry FRegistry;
    TestSupport::ScopedEnvironment FHome;
    TestSupport::ScopedEnvironment FData;
    TestSupport::ScopedEnvironment FLanguage;
    std::string FOldDir;
    std::unique_ptr<RecordingGUIController> FController;
};

// Counts the controller's ticks.
class TickCounter : public Application::GUIControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override { ++ticks; }

    int ticks = 0;
};

} // namespace FrameworkTest
