#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace Platform
{

// The system calls made on a device, behind one seam so that tests can put a
// simulated device in the kernel's place. Every call returns a negative errno
// on failure instead of setting errno: callers never read errno after it.
class DeviceIo
{
public:
    virtual ~DeviceIo() = default;

    // A file descriptor, or -errno. O_CLOEXEC is always added.
    virtual int open(const std::string& path, int flags) = 0;
    // 0, or -errno.
    virtual int close(int fd) = 0;
    // The request's own non-negative result, or -errno.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    // 0, or -errno.
    virtual int fstat(int fd, struct stat& status) = 0;
    virtual int statvfs(const std::string& path, struct statvfs& status) = 0;
    // The byte count moved, or -errno.
    virtual int64_t pread(int fd, void* buffer, size_t size, int64_t offset) = 0;
    virtual int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) = 0;
    // Waits until what was written on `fd` is on the device; 0, or -errno.
    virtual int fsync(int fd) = 0;
    // sync_file_range(2) on `bytes` at `offset` of the file `fd`, with the
    // SYNC_FILE_RANGE_* `flags`: starts the write-out of the range's dirty
    // pages and/or waits for it; 0, or -errno.
    virtual int syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags) = 0;
};

// The kernel itself.
class SystemDeviceIo : public DeviceIo
{
public:
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int fstat(int fd, struct stat& status) override;
    int statvfs(const std::string& path, struct statvfs& status) override;
    int64_t pread(int fd, void* buffer, size_t size, int64_t offset) override;
    int64_t pwrite(int fd, const void* buffer, size_t size, int64_t offset) override;
    int fsync(int fd) override;
    int syncFileRange(int fd, int64_t offset, int64_t bytes, unsigned flags) override;
};

// The device calls of the whole process go here: the system's unless a
// replacement is installed.
DeviceIo& deviceIo();

// Puts `replacement` in place for the whole process (null puts the system's
// back) and returns what was installed before, null for the system's. The
// caller keeps ownership; install before any device is opened.
DeviceIo* installDeviceIo(DeviceIo* replacement);

// Installs a replacement for the life of the object and restores the previous
// one afterwards.
class ScopedDeviceIo
{
public:
    explicit ScopedDeviceIo(DeviceIo& replacement) : FPrevious(installDeviceIo(&replacement)) {}
    ~ScopedDeviceIo() { installDeviceIo(FPrevious); }
    ScopedDeviceIo(const ScopedDeviceIo&) = delete;
    ScopedDeviceIo& operator=(const ScopedDeviceIo&) = delete;

private:
    DeviceIo* FPrevious;
};

} // namespace Platform
