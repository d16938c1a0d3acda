#include "devices/Linux/DeviceAccess.h"

#include "core/ErrnoText.h"
#include "core/Log.h"
#include "core/Thread.h"
#include "devices/Linux/VolumeUnmount.h"
#include "platform/DeviceIo.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>

namespace Devices::Linux
{

using ErrorCodes::EResult;

EResult openRunDevice(const std::string& path, bool write, int& fd)
{
    const int flags = write ? (O_RDWR | O_DIRECT | O_DSYNC | O_CLOEXEC) : (O_RDONLY | O_DIRECT | O_CLOEXEC);
    const int opened = Platform::deviceIo().open(path, flags);
    if (opened >= 0)
    {
        fd = opened;
        return ErrorCodes::resOK;
    }
    // The device seam answers -errno; errno itself may be another call's.
    const int error = -opened;
    LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice") << "open " << path << ": " << Utils::errnoText(error);
    fd = -1;
    return ErrorCodes::mapErrno(error);
}

EResult claimVolume(const std::string& path, bool write, int& fd, bool& unmounted, const NodeCheck& check)
{
    fd = -1;
    unmounted = false;
    int first = -1;
    EResult result = openRunDevice(path, write, first);
    if (result != ErrorCodes::resOK)
        return result;
    if (check)
        result = check(first);
    if (result == ErrorCodes::resOK)
        result = unmountVolume(first, path, unmounted);
    // The kernel's exclusive claim keeps anyone from mounting or claiming the
    // volume until we close.
    if (result == ErrorCodes::resOK)
        result = claimRunDevice(path, write, fd);
    if (result == ErrorCodes::resOK && check)
        result = check(fd);
    if (result != ErrorCodes::resOK && fd >= 0)
    {
        Platform::deviceIo().close(fd);
        fd = -1;
    }
    Platform::deviceIo().close(first);
    return result;
}

EResult claimRunDevice(const std::string& path, bool write, int& fd)
{
    fd = -1;
    const int flags = (write ? (O_RDWR | O_DSYNC) : O_RDONLY) | O_DIRECT | O_CLOEXEC | O_EXCL;
    const int claimed = Platform::deviceIo().open(path, flags);
    if (claimed < 0)
    {
        const int error = -claimed; // the seam's answer; errno may be another call's
        LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice")
            << "Lock Volume " << path << ": " << Utils::errnoText(error);
        return ErrorCodes::mapErrno(error);
    }
    fd = claimed;
    return ErrorCodes::resOK;
}

EResult closeRunDevice(int fd, bool write)
{
    if (fd < 0)
        return ErrorCodes::resOK;
    EResult result = ErrorCodes::resOK;
    if (const int failed = write ? Platform::deviceIo().fsync(fd) : 0; failed != 0)
    {
        const int error = -failed; // the seam's answer; errno may be another call's
        LOG_GLOBAL(Log::levError, "Devices::Linux::closeRunDevice") << "fsync: " << Utils::errnoText(error);
        result = ErrorCodes::mapErrno(error);
    }
    Platform::deviceIo().close(fd);
    return result;
}

int rereadPartitionTable(const std::string& path, const NodeCheck& check)
{
    // Any open of a partition, or a claim of the disk, refuses the re-read
    // for the moment: a probe that opened them (udev's, another program's
    // scan) ends soon, so the re-read is tried again for a while.
    constexpr int attempts = 100;
    constexpr uint32_t pauseMs = 20;
    int reread = -EBUSY;
    for (int attempt = 0; attempt < attempts && reread == -EBUSY; ++attempt)
    {
        if (attempt > 0)
            Threads::sleep(pauseMs);
        // A detach of a loop device waits for this descriptor's close, and
        // another disk never comes under it: what the check accepted is what
        // the re-read reaches.
        const int fd = Platform::deviceIo().open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            reread = fd;
            continue;
        }
        reread = check(fd) == ErrorCodes::resOK ? Platform::deviceIo().ioctl(fd, BLKRRPART, nullptr) : -ESTALE;
        Platform::deviceIo().close(fd);
    }
    return reread < 0 ? reread : 0;
}

} // namespace Devices::Linux
