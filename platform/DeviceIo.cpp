#include "platform/DeviceIo.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Platform
{

namespace
{
std::atomic<DeviceIo*> installed{nullptr};

int failure()
{
    return errno > 0 ? -errno : -EIO;
}
} // namespace

int SystemDeviceIo::open(const std::string& path, int flags)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? failure() : fd;
}

int SystemDeviceIo::close(int fd)
{
    // A close interrupted by a signal has still released the descriptor on
    // Linux: never retry it.
    if (::close(fd) != 0 && errno != EINTR)
        return failure();
    return 0;
}

int SystemDeviceIo::ioctl(int fd, unsigned long request, void* argument)
{
    const int result = ::ioctl(fd, request, argument);
    return result < 0 ? failure() : result;
}

int SystemDeviceIo::fstat(int fd, struct stat& status)
{
    return ::fstat(fd, &status) != 0 ? failure() : 0;
}

int SystemDeviceIo::statvfs(const std::string& path, struct statvfs& status)
{
    return ::statvfs(path.c_str(), &status) != 0 ? failure() : 0;
}

int64_t SystemDeviceIo::pread(int fd, void* buffer, size_t size, int64_t offset)
{
    ssize_t done;
    do
        done = ::pread(fd, buffer, size, offset);
    while (done < 0 && errno == EINTR);
    return done < 0 ? failure() : done;
}

int64_t SystemDeviceIo::pwrite(int fd, const void* buffer, size_t size, int64_t offset)
{
    ssize_t done;
    do
        done = ::pwrite(fd, buffer, size, offset);
    while (done < 0 && errno == EINTR);
    return done < 0 ? failure() : done;
}

int SystemDeviceIo::fsync(int fd)
{
    return ::fsync(fd) != 0 ? failure() : 0;
}

int SystemDeviceIo::syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags)
{
    int result;
    do
        result = ::sync_file_range(fd, offset, bytes, flags);
    while (result != 0 && errno == EINTR);
    return result != 0 ? failure() : 0;
}

DeviceIo& deviceIo()
{
    static SystemDeviceIo system;
    DeviceIo* replacement = installed.load(std::memory_order_acquire);
    return replacement ? *replacement : system;
}

DeviceIo* installDeviceIo(DeviceIo* replacement)
{
    return installed.exchange(replacement, std::memory_order_acq_rel);
}

} // namespace Platform
