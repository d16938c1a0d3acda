/*
 * Opens, claims and closes the descriptors a run does its raw I/O through, and turns each refusal
 * into an EResult. Claiming a volume builds on the plain open: a first descriptor serves the
 * unmount, and a second, exclusive one is handed out in its place. The caller gives that
 * descriptor back to closeRunDevice with the same write flag it was opened with, since the flag
 * decides whether a sync comes before the close.
 */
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

EResult openRunDevice(const std::string& path, bool write, int& fd, int* error)
{
    const int flags = write ? (O_RDWR | O_DIRECT | O_DSYNC | O_CLOEXEC) : (O_RDONLY | O_DIRECT | O_CLOEXEC);
    const int opened = Platform::deviceIo().open(path, flags);
    if (error)
        *error = 0;
    if (opened >= 0)
    {
        fd = opened;
        return ErrorCodes::resOK;
    }
    // The device seam answers -errno; errno itself may be another call's.
    const int code = -opened;
    LOG_GLOBAL(Log::levError, "Operations::openRunDevice")
        << "cannot open " << path << (write ? " for writing" : " for reading") << ": " << Platform::errnoText(code);
    fd = -1;
    if (error)
        *error = code;
    return ErrorCodes::mapErrno(code);
}

EResult claimVolume(const std::string& path, bool write, int& fd, bool& unmounted)
{
    fd = -1;
    unmounted = false;
    int first = -1;
    int openError = 0;
    // This open goes without O_EXCL because the kernel refuses an exclusive open of a mounted
    // block device as busy.
    const EResult opened = openRunDevice(path, write, first, &openError);
    if (opened != ErrorCodes::resOK)
    {
        LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice")
            << "open " << path << ": " << Platform::errnoText(openError);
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
    // The first descriptor may still be open here: a plain open does not stand in the way of an
    // exclusive one, only a mount or another claim does.
    const int claimed = Platform::deviceIo().open(path, flags);
    Platform::deviceIo().close(first);
    if (claimed < 0)
    {
        const int error = -claimed; // the seam's answer; errno may be another call's
        LOG_GLOBAL(Log::levWarning, "OperationThread::openDevice")
            << "Lock Volume " << path << ": " << Platform::errnoText(error);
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
        // errno is copied before logging can overwrite it. The close below runs after a failed
        // sync too, so the caller must not close the descriptor again.
        const int error = errno;
        LOG_GLOBAL(Log::levError, "Operations::closeRunDevice") << "fsync: " << Platform::errnoText(error);
        result = ErrorCodes::mapErrno(error);
    }
    Platform::deviceIo().close(fd);
    return result;
}

} // namespace Operations
