#pragma once

#include "framework/ControllerEventHandler.h"
#include "framework/GUIController.h"
#include "tests/support/ControllerSandbox.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
    uint64_t monotonicMicroseconds() const override
    {
        return clockMicroseconds ? *clockMicroseconds : GUIController::monotonicMicroseconds();
    }

    std::vector<std::string> keySequences;
    wxFrame* splashCreated = nullptr;
    // The monotonic clock the controller reads while set; the system's otherwise.
    std::optional<uint64_t> clockMicroseconds;
};

// A recording GUI controller in a sandbox folder of its own.
using GUIControllerSandbox = TestSupport::ControllerSandbox<RecordingGUIController>;

// The OEM values with those the controller needs to start; without settings
// they name no registry path, so the controller has no settings tree.
inline TestSupport::SandboxContent guiContent(std::vector<TestSupport::OEMSetting> oem = {}, bool withSettings = true)
{
    return {.oem = std::move(oem), .startable = "GUIControllerTest", .withSettings = withSettings};
}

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
