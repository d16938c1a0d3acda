#include "tests/support/LoopDevice.h"

#include "tests/support/DiskImages.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef BLKGETDISKSEQ
#define BLKGETDISKSEQ _IOR(0x12, 128, __u64)
#endif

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

// The device node losetup named on a line of its own: a warning on another
// line (it writes both to the same pipe here) does not hide the device it
// attached.
std::string deviceNamedIn(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("/dev/", 0) == 0 && line.find(' ') == std::string::npos)
            return line;
    return {};
}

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

std::string errnoText(int error)
{
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

// A descriptor of a loop device node, closed with the object. Opening it does
// not hold the device: another opener's detach still goes once it is closed.
class NodeHandle
{
public:
    explicit NodeHandle(const std::string& node) : FFd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        FError = FFd < 0 ? errno : 0;
    }
    ~NodeHandle()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;

    int fd() const { return FFd; }
    int error() const { return FError; }

    // What is attached at the node; false when nothing is.
    bool attachment(LoopAttachment& found) const
    {
        loop_info64 info{};
        if (FFd < 0 || ::ioctl(FFd, LOOP_GET_STATUS64, &info) != 0)
            return false;
        uint64_t sequence = 0;
        found.sequence = ::ioctl(FFd, BLKGETDISKSEQ, &sequence) == 0 ? sequence : 0;
        found.fileDevice = info.lo_device;
        found.fileInode = info.lo_inode;
        return true;
    }

private:
    int FFd = -1;
    int FError = 0;
};

std::string describe(const std::string& node, const LoopAttachment* attachment)
{
    if (!attachment)
        return node + " with nothing attached";
    return node + " at disk sequence " + std::to_string(attachment->sequence) + " over inode " +
           std::to_string(attachment->fileInode) + " of device " + std::to_string(attachment->fileDevice);
}

} // namespace

bool loopDetachFinished(const std::string& node)
{
    return !std::filesystem::exists("/sys/block/" + node.substr(node.rfind('/') + 1) + "/loop/backing_file");
}

const char* LoopAttachLock::path()
{
    return "/tmp/.kivapx-tests-loop-attach.lock";
}

LoopAttachLock::LoopAttachLock()
{
    // Not created with O_CREAT where it exists: /tmp's protected_regular
    // refuses that for another user's file. A lock taken on a descriptor
    // opened for reading excludes the others all the same.
    FFd = ::open(path(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        FFd = ::open(path(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd < 0)
        FFd = ::open(path(), O_RDONLY | O_CLOEXEC);
    if (FFd >= 0)
        while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
}

LoopAttachLock::~LoopAttachLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

LoopDevice::LoopDevice(const std::string& imagePath, const std::string& options)
{
    if (::geteuid() != 0)
    {
        FReason = "attaching a loop device needs root";
        return;
    }
    const LoopAttachLock lock;
    std::string output;
    const std::string command = "losetup --find --show " + options + " " + shellQuoted(imagePath) + " 2>&1";
    const bool attached = run(command, output);
    const std::string device = deviceNamedIn(output);
    if (device.empty())
    {
        FReason = "no loop device could be attached: " + output;
        return;
    }
    FPath = device;
    // Attached, but losetup failed a later step: what it attached goes again.
    std::string why;
    if (!rememberOwn(why) || !attached)
    {
        if (FOwned)
            detachOwn(why);
        FReason = "no loop device could be attached: " + (attached ? why : output);
        FPath.clear();
    }
}

bool LoopDevice::rememberOwn(std::string& why)
{
    FOwned = false;
    const NodeHandle node(FPath);
    if (!node.attachment(FOwn))
    {
        why = "nothing attached at " + FPath + " just after attaching it";
        return false;
    }
    FOwned = true;
    return true;
}

bool LoopDevice::stillOwn() const
{
    LoopAttachment now;
    return FOwned && NodeHandle(FPath).attachment(now) && now == FOwn;
}

bool LoopDevice::detachOwn(std::string& why)
{
    if (!FOwned)
    {
        why = FPath + " holds nothing this test attached";
        return false;
    }
    // Compared and detached through one descriptor: what is compared is what
    // goes. With the lock held, no test attaches at the number meanwhile.
    const NodeHandle node(FPath);
    LoopAttachment now;
    const bool present = node.attachment(now);
    if (!present || !(now == FOwn))
    {
        FOwned = false;
        why = FPath + " is no longer the device this test attached (" + describe(FPath, &FOwn) + "), now " +
              describe(FPath, present ? &now : nullptr) + ": left as it is";
        return false;
    }
    // The kernel lets it go once the last opener closes; with other openers
    // (another test's rescan) that is later.
    if (::ioctl(node.fd(), LOOP_CLR_FD, 0) != 0)
    {
        why = "cannot detach " + FPath + ": " + errnoText(errno);
        return false;
    }
    FOwned = false;
    return true;
}

bool LoopDevice::swapTo(const std::string& imagePath, std::string& why)
{
    const LoopAttachLock lock;
    if (!detachOwn(why))
        return false;
    // The kernel finishes a detach only when the last opener closes, and
    // other tests' rescans open every loop device for a moment.
    if (!waitFor([&] { return loopDetachFinished(FPath); }, std::chrono::seconds(20)))
    {
        why = FPath + " stayed attached after its detach";
        return false;
    }
    std::string output;
    if (!waitFor([&] { return run("losetup " + shellQuoted(FPath) + " " + shellQuoted(imagePath) + " 2>&1", output); },
                 std::chrono::seconds(20)))
    {
        why = "cannot attach " + imagePath + " at " + FPath + ": " + output;
        return false;
    }
    return rememberOwn(why);
}

bool LoopDevice::changeFileTo(const std::string& imagePath, std::string& why)
{
    const LoopAttachLock lock;
    if (!stillOwn())
    {
        why = FPath + " no longer holds the device this test attached: left as it is";
        return false;
    }
    const NodeHandle node(FPath);
    const int file = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    const bool changed = node.fd() >= 0 && file >= 0 && ::ioctl(node.fd(), LOOP_CHANGE_FD, file) == 0;
    const int error = errno;
    if (file >= 0)
        ::close(file);
    if (!changed)
    {
        why = "LOOP_CHANGE_FD to " + imagePath + " on " + FPath + ": " + errnoText(error);
        return false;
    }
    return rememberOwn(why);
}

bool LoopDevice::changeSizeLimit(uint64_t limit, std::string& why)
{
    const LoopAttachLock lock;
    if (!stillOwn())
    {
        why = FPath + " no longer holds the device this test attached: left as it is";
        return false;
    }
    const NodeHandle node(FPath);
    loop_info64 info{};
    if (node.fd() < 0 || ::ioctl(node.fd(), LOOP_GET_STATUS64, &info) != 0)
    {
        why = "LOOP_GET_STATUS64 on " + FPath + ": " + errnoText(errno);
        return false;
    }
    info.lo_sizelimit = limit;
    // The kernel refuses for a moment while pages of the device are cached
    // (a rescan's reads by a test program beside this one).
    const bool changed =
        waitFor([&] { return ::ioctl(node.fd(), LOOP_SET_STATUS64, &info) == 0 || errno != EAGAIN; },
                std::chrono::seconds(10)) &&
        ::ioctl(node.fd(), LOOP_GET_STATUS64, &info) == 0 && info.lo_sizelimit == limit;
    if (!changed)
    {
        why = "LOOP_SET_STATUS64 with the size limit " + std::to_string(limit) + " on " + FPath + ": " +
              errnoText(errno);
        return false;
    }
    return true;
}

bool LoopDevice::detachHolding(const LoopAttachLock&, std::string& why)
{
    return detachOwn(why);
}

LoopDevice::~LoopDevice()
{
    // Nothing of its own there any more: a refusal already said why.
    if (FPath.empty() || !FOwned)
        return;
    const LoopAttachLock lock;
    std::string why;
    if (!detachOwn(why))
        std::fprintf(stderr, "loop device: %s\n", why.c_str());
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
