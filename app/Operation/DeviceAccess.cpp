#include "app/Operation/DeviceAccess.h"

#include "app/Operation/VolumeUnmount.h"
#include "core/Log.h"
#include "platform/DeviceIo.h"
#include "platform/ErrnoText.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Operations
{

using ErrorCodes::EResult;

EResult openRunDevice(const std::string& path, bool write, int& fd)
{
    const int flags = write ? (O_RDWR | O_DIRECT | O_DSYNC | O_CLOEXEC) : (O_RDONLY | O_DIRECT | O_CLOEXEC);
    fd = Platform::deviceIo().open(path, flags);
    if (fd >= 0)
        return ErrorCodes::resOK;
    const int error = errno;
    LOG_GLOBAL(Log::levError, "Operations::openRunDevice")
        << "cannot open " << path << (write ? " for writing" : " for reading") << ": " << Platform::errnoText(error);
    fd = -1;
    return ErrorCodes::mapErrno(error);
}

EResult claimVolume(const std::string& path, bool write, int& fd, bool& unmounted)
{
    fd = -1;
    unmounted = false;
    int first = -1;
    const EResult opened = openRunDevice(path, write, first);
    if (opened != ErrorCodes::resOK)
    {
        LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice") << "open " << path << ": " << Platform::errnoText(errno);
        return opened;
    }
    const EResult unmount = unmountVolume(first, path, unmounted);
    if (unmount != ErrorCodes::resOK)
    {
        Platform::deviceIo().close(first);
        return unmount;
    }
    // The kernel's exclusive claim keeps anyone from mounting or claiming the
    // volume until we close.
    const int flags = (write ? (O_RDWR | O_DSYNC) : O_RDONLY) | O_DIRECT | O_CLOEXEC | O_EXCL;
    const int claimed = Platform::deviceIo().open(path, flags);
    const int error = errno;
    Platform::deviceIo().close(first);
    if (claimed < 0)
    {
        LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice")
            << "Lock Volume " << path << ": " << error << " " << Platform::errnoText(error);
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
    if (write && ::fsync(fd) != 0)
    {
        const int error = errno;
        LOG_GLOBAL(Log::levError, "Operations::closeRunDevice") << "fsync: " << Platform::errnoText(error);
        result = ErrorCodes::mapErrno(error);
    }
    Platform::deviceIo().close(fd);
    return result;
}

} // namespace Operations
