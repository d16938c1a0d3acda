#include "tests/support/BlockClaimants.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/DiskImages.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TestSupport
{

namespace
{

// Holds the node given with an exclusive open until the parent closes the
// gate; 1 when the open is refused.
const ChildRole holder("hold-exclusive", [](const std::vector<std::string>& args) {
    if (args.size() != 1)
        return 2;
    const int fd = ::open(args[0].c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0)
        return 1;
    waitForStart();
    ::close(fd);
    return 0;
});

// Whether the process has the node open (its descriptors name it).
bool hasOpen(pid_t pid, const std::string& node)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == node)
            return true;
    }
    return false;
}

bool kernelHasDeviceMapper()
{
    std::ifstream devices("/proc/devices");
    std::string line;
    while (std::getline(devices, line))
        if (line.find("device-mapper") != std::string::npos)
            return true;
    return false;
}

} // namespace

ExclusiveHolder::ExclusiveHolder(const std::string& node)
{
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0)
    {
        FReason = "no pipe for the holding process";
        return;
    }
    ChildOptions options;
    options.args = {node};
    options.startGate = gate[0];
    FChild = startChild("hold-exclusive", options);
    ::close(gate[0]);
    FGate = gate[1];
    if (FChild < 0)
    {
        FReason = "the holding process did not start";
        return;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit)
    {
        // The child opens nothing else by that name: an open node is a held one.
        if (hasOpen(FChild, node))
        {
            FHolding = true;
            return;
        }
        int status = 0;
        if (::waitpid(FChild, &status, WNOHANG) == FChild)
        {
            FChild = -1;
            FReason = "the holding process could not claim " + node + " (exit " +
                      std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FReason = "the holding process did not open " + node + " in time";
}

ExclusiveHolder::~ExclusiveHolder()
{
    if (FGate >= 0)
        ::close(FGate);
    if (FChild > 0)
        waitChild(FChild);
}

ActiveSwap::ActiveSwap(const std::string& node) : FNode(node)
{
    for (const char* program : {"mkswap", "swapon", "swapoff"})
        if (!haveProgram(program))
        {
            FReason = std::string(program) + " missing (scripts/install-deps installs util-linux)";
            return;
        }
    if (runQuietly("mkswap " + shellQuoted(node)) != 0)
    {
        FReason = "mkswap refused " + node;
        return;
    }
    int status = 0;
    const std::string said = runForOutput("swapon " + shellQuoted(node) + " 2>&1", status);
    FHolding = status == 0;
    if (!FHolding)
        FReason = "this kernel or container refuses swap (swapon: " + said + ")";
}

ActiveSwap::~ActiveSwap()
{
    if (FHolding)
        runQuietly("swapoff " + shellQuoted(FNode));
}

LinearMapping::LinearMapping(const std::string& node, uint64_t bytes)
    : FName("kivtest-" + std::to_string(::getpid()) + "-" + std::filesystem::path(node).filename().string())
{
    if (!haveProgram("dmsetup"))
    {
        FReason = "dmsetup missing (scripts/install-deps installs it)";
        return;
    }
    if (!kernelHasDeviceMapper())
    {
        runQuietly("modprobe dm_mod 2>/dev/null");
        if (!kernelHasDeviceMapper())
        {
            FReason = "this kernel has no device mapper (no dm_mod module)";
            return;
        }
    }
    // No udev answers here to be waited for.
    const std::string table = "0 " + std::to_string(bytes / 512) + " linear " + node + " 0";
    int status = 0;
    const std::string said =
        runForOutput("dmsetup create --noudevsync " + FName + " --table " + shellQuoted(table) + " 2>&1", status);
    FHolding = status == 0;
    if (!FHolding)
        FReason = "dmsetup create failed: " + said;
}

LinearMapping::~LinearMapping()
{
    if (FHolding)
        runQuietly("dmsetup remove --noudevsync " + FName);
}

} // namespace TestSupport
