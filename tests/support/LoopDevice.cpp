#include "tests/support/LoopDevice.h"

#include "tests/support/DiskImages.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{

namespace
{

// Runs a command line through the shell; its standard output, and whether it
// exited with 0.
bool run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "re");
    if (!pipe)
        return false;
    std::array<char, 256> chunk{};
    while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

LoopDevice::LoopDevice(const std::string& imagePath, const std::string& options)
{
    if (::geteuid() != 0)
    {
        FReason = "attaching a loop device needs root";
        return;
    }
    std::string output;
    const std::string command = "losetup --find --show " + options + " " + shellQuoted(imagePath) + " 2>&1";
    if (!run(command, output) || output.rfind("/dev/", 0) != 0)
    {
        FReason = "no loop device could be attached: " + output;
        return;
    }
    FPath = output;
}

LoopDevice::~LoopDevice()
{
    if (FPath.empty())
        return;
    std::string ignored;
    run("losetup --detach " + shellQuoted(FPath) + " 2>&1", ignored);
}

namespace
{
std::string blankImage(const TempDir& folder, uint64_t bytes)
{
    const std::string image = folder.file("disk.img");
    makeImage(image, bytes);
    return image;
}
} // namespace

BlankLoopDevice::BlankLoopDevice(uint64_t bytes) : FImage(blankImage(FFolder, bytes)), FLoop(FImage) {}

std::string loopSkipReason(const std::vector<std::string>& programs)
{
    if (::geteuid() != 0)
        return "needs root to attach loop devices";
    if (!std::filesystem::exists("/dev/loop-control"))
        return "no loop device support (/dev/loop-control missing)";
    for (const std::string& program : programs)
        if (!haveProgram(program))
            return program + " missing (scripts/install-deps installs it)";
    return {};
}

} // namespace TestSupport
