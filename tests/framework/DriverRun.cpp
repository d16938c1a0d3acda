/*
 * Runs a driver program as a child process with an environment of its own and collects the
 * outcome. DriverEnvironment sets up folders and variables, startDriver passes them on and
 * finishDriver gathers the result; runDriver joins the two for callers with nothing to do while
 * the child runs.
 */
#include "tests/framework/DriverRun.h"

#include "core/FileSystem.h"
#include "core/Process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace FrameworkTest
{

DriverEnvironment::DriverEnvironment()
    : FHome(FRoot.file("home")), FDataHome(FRoot.file("data")), FWorkDir(FRoot.file("work"))
{
    // The data, config and registry folders are only named here, not created.
    Files::createDirectories(FHome);
    Files::createDirectories(FWorkDir);
    FVariables = {"HOME=" + FHome, "XDG_DATA_HOME=" + FDataHome, "XDG_CONFIG_HOME=" + FRoot.file("config"),
                  "KIVAPX_REGISTRY_DIR=" + FRoot.file("registry"), "LANG=C", "LANGUAGE=",
                  "ASAN_OPTIONS=detect_leaks=0"};
}

std::optional<std::string> DriverOutcome::value(const std::string& name) const
{
    // The comparison includes the equals sign, so asking for Sent does not match SentAtSwitch=5.
    // The first matching line wins.
    for (const std::string& line : output)
        if (line.compare(0, name.size() + 1, name + "=") == 0)
            return line.substr(name.size() + 1);
    return std::nullopt;
}

std::string driverPath(const std::string& name)
{
    return std::string(KIV_DRIVER_DIR) + "/" + name;
}

std::unique_ptr<Utils::Process> startDriver(const std::string& program, const DriverEnvironment& environment,
                                            const std::vector<std::string>& args)
{
    auto process = std::make_unique<Utils::Process>();
    process->setExecutable("/usr/bin/env");
    process->setWorkingDirectory(environment.FWorkDir);
    process->addArgument("-i");
    for (const std::string& variable : environment.FVariables)
        if (variable.find('=') != std::string::npos)
            process->addArgument(variable);
    process->addArgument(program);
    for (const std::string& arg : args)
        process->addArgument(arg);
    // Success here means only that env was started. If env cannot find the program, it exits with
    // 127, which shows up in the outcome.
    if (!process->start())
        return nullptr;
    process->closeInput();
    return process;
}

DriverOutcome finishDriver(Utils::Process& process)
{
    DriverOutcome outcome;
    static_cast<TestSupport::ChildOutcome&>(outcome) = TestSupport::finishChild(process);
    return outcome;
}

DriverOutcome runDriver(const std::string& program, const DriverEnvironment& environment,
                        const std::vector<std::string>& args)
{
    auto process = startDriver(program, environment, args);
    if (!process)
    {
        DriverOutcome failed;
        // Exit statuses of a process lie between 0 and 255, so this value cannot be mistaken for
        // one.
        failed.exitCode = 9999;
        failed.error = {"driver did not start"};
        return failed;
    }
    return finishDriver(*process);
}

std::string copyDriver(const std::string& folder, const std::string& name)
{
    Files::createDirectories(folder);
    const std::string target = folder + "/" + name;
    std::filesystem::copy_file(driverPath(name), target, std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    return target;
}

std::string readText(const std::string& path)
{
    // A file that cannot be opened gives an empty text, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool exists(const std::string& path)
{
    struct stat info{};
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace FrameworkTest
