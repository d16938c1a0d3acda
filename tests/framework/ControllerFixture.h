#pragma once

#include "framework/Controller.h"
#include "tests/support/OEMFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPaths.h"

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace FrameworkTest
{

// A controller of this test process (its log left alone), started in a
// temporary working folder that holds its OEM file, with home, data and
// registry folders of its own.
class InProcessController
{
public:
    // `prepare` fills the working folder before start-up.
    explicit InProcessController(const std::vector<TestSupport::OEMSetting>& oem,
                                 const std::function<void(const TestSupport::TempDir&)>& prepare = nullptr)
        : FHome("HOME", FDir.file("home").c_str()), FData("XDG_DATA_HOME", FDir.file("data").c_str()),
          FLanguage("LANGUAGE", "en")
    {
        TestSupport::writeOEMFile(FDir.file("KIV.OEM"), oem);
        if (prepare)
            prepare(FDir);
        char current[4096];
        FOldDir = ::getcwd(current, sizeof(current)) ? current : "/";
        if (::chdir(FDir.path().c_str()) == 0)
            FController = std::make_unique<Application::Controller>("", "KIV.OEM", true);
    }
    ~InProcessController()
    {
        FController.reset();
        if (::chdir(FOldDir.c_str()) != 0)
            FOldDir.clear();
    }
    InProcessController(const InProcessController&) = delete;
    InProcessController& operator=(const InProcessController&) = delete;

    Application::Controller& operator*() { return *FController; }
    Application::Controller* operator->() { return FController.get(); }
    void destroy() { FController.reset(); }
    const TestSupport::TempDir& dir() const { return FDir; }

private:
    TestSupport::TempDir FDir;
    TestSupport::TempRegistry FRegistry;
    TestSupport::ScopedEnvironment FHome;
    TestSupport::ScopedEnvironment FData;
    TestSupport::ScopedEnvironment FLanguage;
    std::string FOldDir;
    std::unique_ptr<Application::Controller> FController;
};

} // namespace FrameworkTest
