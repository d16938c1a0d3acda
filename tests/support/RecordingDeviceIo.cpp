#include "tests/support/RecordingDeviceIo.h"

#include "tests/support/DeviceSimulator.h"

#include <cerrno>
#include <fcntl.h>

namespace TestSupport
{

int RecordingDeviceIo::open(const std::string& path, int flags)
{
    const bool writesOrClaims = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_EXCL | O_TRUNC)) != 0;
    if (writesOrClaims && FOwnNodes.count(path) == 0)
    {
        FRefusedForeignOpens.insert(path);
        return -EACCES;
    }
    const int fd = SystemDeviceIo::open(path, flags);
    if (fd >= 0)
    {
        FOpen[fd] = path;
        FOpened.insert(path);
    }
    return fd;
}

int RecordingDeviceIo::close(int fd)
{
    FOpen.erase(fd);
    return SystemDeviceIo::close(fd);
}

int RecordingDeviceIo::ioctl(int fd, unsigned long request, void* argument)
{
    FRequests.push_back(request);
    if (!isPassThrough(request))
        return SystemDeviceIo::ioctl(fd, request, argument);
    const auto node = FOpen.find(fd);
    FPassThrough.push_back(node == FOpen.end() ? std::string("?") : node->second);
    return -ENOTTY;
}

} // namespace TestSupport
