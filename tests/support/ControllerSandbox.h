#pragma once

#include "tests/support/OEMFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPaths.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace TestSupport
{

// What a sandbox's start-up folder holds before its controller starts.
struct SandboxContent
{
    // The values of its KIV.OEM.
    std::vector<OEMSetting> oem{};
    // Not empty: the values a controller needs to start are added, with this
    // registry key.
    std::string startable{};
    // False: those values name no registry path, so the controller has no
    // settings tree.
    bool withSettings = true;
    // Not empty: this ready OEM file is copied as KIV.OEM instead.
    std::string oemFile{};
    // Fills the folder further (language files, a changed copy of the OEM).
    std::function<void(const TempDir&)> prepare{};
};

// A start-up folder of a test's own, the current folder while the sandbox
// lives, with home, config, data and registry folders of its own and English
// asked for: a controller started in it reads and writes nothing else.
class SandboxFolder
{
public:
    explicit SandboxFolder(const SandboxContent& content);
    ~SandboxFolder();
    SandboxFolder(const SandboxFolder&) = delete;
    SandboxFolder& operator=(const SandboxFolder&) = delete;

    const TempDir& dir() const { return FDir; }
    const std::string& folder() const { return FDir.path(); }
    std::string file(const std::string& name) const { return FDir.file(name); }
    const std::string& home() const { return FHomePath; }

private:
    TempDir FDir;
    TempRegistry FRegistry;
    std::string FHomePath;
    ScopedEnvironment FHome;
    ScopedEnvironment FConfig;
    ScopedEnvironment FData;
    ScopedEnvironment FLanguage;
    std::string FOldDir;
};

// A controller of type C (or the program around one) running in a sandbox
// folder; `start` ends it (saving its settings) and starts another there.
// A controller of the framework is made as the program makes it, from the
// folder's KIV.OEM with its log left alone; any other type from the
// arguments given after the content.
template <class C>
class ControllerSandbox : public SandboxFolder
{
public:
    template <class... Arguments>
    explicit ControllerSandbox(const SandboxContent& content, Arguments... arguments)
        : SandboxFolder(content), FMake([arguments...] { return make(arguments...); })
    {
        start();
    }
    ~ControllerSandbox() { stop(); }

    C& start()
    {
        stop();
        FController = FMake();
        return *FController;
    }
    void stop()
    {
        // A splash left up would stand over the next test's windows.
        if constexpr (requires(C& controller) { controller.closeSplash(); })
            if (FController)
                FController->closeSplash();
        FController.reset();
    }

    C& operator*() const { return *FController; }
    C* operator->() const { return FController.get(); }

private:
    template <class... Arguments>
    static std::unique_ptr<C> make(const Arguments&... arguments)
    {
        if constexpr (sizeof...(Arguments) == 0 && std::is_constructible_v<C, std::string, std::string, bool>)
            return std::make_unique<C>("", "KIV.OEM", true);
        else
            return std::make_unique<C>(arguments...);
    }

    std::function<std::unique_ptr<C>()> FMake;
    std::unique_ptr<C> FController;
};

} // namespace TestSupport
