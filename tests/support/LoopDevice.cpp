#include "tests/support/LoopDevice.h"

#include "tests/support/DiskImages.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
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

// Held while a test attaches a loop device, so that a node a test frees
// to attach another image at it is not taken by another test's attach in
// between. One lock file for every test program of the machine.
class AttachLock
{
public:
    AttachLock()
    {
        // Not created with O_CREAT where it exists: /tmp's protected_regular
        // refuses that for another user's file.
        const char* path = "/tmp/.kivapx-tests-loop-attach.lock";
        FFd = ::open(path, O_RDWR | O_CLOEXEC);
        if (FFd < 0)
            FFd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0)
            FFd = ::open(path, O_RDWR | O_CLOEXEC);
        if (FFd >= 0)
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    ~AttachLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    AttachLock(const AttachLock&) = delete;
    AttachLock& operator=(const AttachLock&) = delete;

private:
    int FFd = -1;
};

template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds patience)
{
    const auto limit = std::chrono::steady_clock::now() + patience;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

LoopDevice::LoopDevice(const std::string& imagePath, const std::string& options)
{
    if (::geteuid() != 0)
    {
        FReason = "attaching a loop device needs root";
        return;
    }
    const AttachLock lock;
    std::string output;
    const std::string command = "losetup --find --show " + options + " " + shellQuoted(imagePath) + " 2>&1";
    if (!run(command, output) || output.rfind("/dev/", 0) != 0)
    {
        FReason = "no loop device could be attached: " + output;
        return;
    }
    FPath = output;
}

bool LoopDevice::swapTo(const std::string& imagePath, std::string& why)
{
    const AttachLock lock;
    std::string output;
    if (!run("losetup --detach " + shellQuoted(FPath) + " 2>&1", output))
    {
        why = "cannot detach " + FPath + ": " + output;
        return false;
    }
    // The kernel finishes a detach only when the last opener closes, and
    // other tests' rescans open every loop device for a moment.
    const std::string backing = "/sys/block/" + FPath.substr(FPath.rfind('/') + 1) + "/loop/backing_file";
    if (!waitFor([&] { return !std::filesystem::exists(backing); }, std::chrono::seconds(20)))
    {
        why = FPath + " stayed attached after its detach";
        return false;
    }
    if (!waitFor([&] { return run("losetup " + shellQuoted(FPath) + " " + shellQuoted(imagePath) + " 2>&1", output); },
                 std::chrono::seconds(20)))
    {
        why = "cannot attach " + imagePath + " at " + FPath + ": " + output;
        return false;
    }
    return true;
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
