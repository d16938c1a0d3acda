#pragma once

#include "tests/support/ChildRun.h"
#include "tests/support/TestPaths.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Utils
{
class Process;
}

namespace FrameworkTest
{

// The folders a driver runs with: home, data, config and registry below one
// temporary folder, and a working folder of its own.
struct DriverEnvironment
{
    DriverEnvironment();

    TestSupport::TempDir FRoot;
    std::string FHome;
    std::string FDataHome;
    std::string FWorkDir;
    // NAME=value; a name alone unsets it.
    std::vector<std::string> FVariables;
};

struct DriverOutcome : TestSupport::ChildOutcome
{
    // The value of a NAME=value line of the output; nothing when absent.
    std::optional<std::string> value(const std::string& name) const;
};

// The driver program in the build tree: "controller_driver" and its
// embedding variants.
std::string driverPath(const std::string& name = "controller_driver");

// Starts a driver under `env -i` with the environment's variables.
std::unique_ptr<Utils::Process> startDriver(const std::string& program, const DriverEnvironment& environment,
                                            const std::vector<std::string>& args);
DriverOutcome finishDriver(Utils::Process& process);
DriverOutcome runDriver(const std::string& program, const DriverEnvironment& environment,
                        const std::vector<std::string>& args);

// The driver copied into `folder` (a copy, so /proc/self/exe names it).
std::string copyDriver(const std::string& folder, const std::string& name = "controller_driver");

std::string readText(const std::string& path);
bool exists(const std::string& path);

} // namespace FrameworkTest
