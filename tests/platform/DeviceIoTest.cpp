#include "platform/DeviceIo.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

using Platform::DeviceIo;

TEST(DeviceIo, SystemCallsReturnNegativeErrno)
{
    TestSupport::TempDir folder;
    DeviceIo& io = Platform::deviceIo();
    const std::string path = folder.file("image");

    EXPECT_EQ(io.open(folder.file("missing"), O_RDONLY), -ENOENT);
    const int fd = io.open(path, O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC); // never inherited by a child

    const char text[] = "sector data";
    EXPECT_EQ(io.pwrite(fd, text, sizeof text, 4096), static_cast<int64_t>(sizeof text));
    char back[sizeof text] = {};
    EXPECT_EQ(io.pread(fd, back, sizeof back, 4096), static_cast<int64_t>(sizeof back));
    EXPECT_STREQ(back, text);
    EXPECT_EQ(io.pread(fd, back, sizeof back, 1 << 20), 0); // past the end
    EXPECT_EQ(io.pread(fd, back, sizeof back, -1), -EINVAL);

    struct stat status{};
    EXPECT_EQ(io.fstat(fd, status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 4096 + static_cast<off_t>(sizeof text));
    struct statvfs space{};
    EXPECT_EQ(io.statvfs(folder.path(), space), 0);
    EXPECT_GT(space.f_frsize, 0u);
    EXPECT_EQ(io.statvfs(folder.file("missing"), space), -ENOENT);

    // A block device request on a plain file: the kernel does not know it here.
    uint64_t size = 0;
    EXPECT_EQ(io.ioctl(fd, BLKGETSIZE64, &size), -ENOTTY);

    EXPECT_EQ(io.syncFileRange(fd, 0, 4096, SYNC_FILE_RANGE_WRITE), 0);
    EXPECT_EQ(io.syncFileRange(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER), 0);
    EXPECT_EQ(io.syncFileRange(fd, 0, 4096, ~0u), -EINVAL);
    EXPECT_EQ(io.fsync(fd), 0);
    EXPECT_EQ(io.close(fd), 0);
    EXPECT_EQ(io.close(fd), -EBADF);
    EXPECT_EQ(io.fstat(fd, status), -EBADF);
    EXPECT_EQ(io.fsync(fd), -EBADF);
    EXPECT_EQ(io.syncFileRange(fd, 0, 4096, SYNC_FILE_RANGE_WRITE), -EBADF);
}

namespace
{
class CountingIo : public DeviceIo
{
public:
    int open(const std::string&, int) override { return ++FCalls, -ENODEV; }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long, void*) override { return -ENOTTY; }
    int fstat(int, struct stat&) override { return -EBADF; }
    int statvfs(const std::string&, struct statvfs&) override { return -ENOENT; }
    int64_t pread(int, void*, size_t, int64_t) override { return -EIO; }
    int64_t pwrite(int, const void*, size_t, int64_t) override { return -EIO; }
    int fsync(int) override { return -EIO; }
    int syncFileRange(int, int64_t, int64_t, unsigned) override { return -EIO; }
    int FCalls = 0;
};
} // namespace

TEST(DeviceIo, ReplacementsAreInstalledAndRestored)
{
    DeviceIo& system = Platform::deviceIo();
    CountingIo outer;
    CountingIo inner;
    {
        Platform::ScopedDeviceIo useOuter(outer);
        EXPECT_EQ(&Platform::deviceIo(), &outer);
        {
            Platform::ScopedDeviceIo useInner(inner);
            EXPECT_EQ(Platform::deviceIo().open("/dev/sda", O_RDONLY), -ENODEV);
        }
        EXPECT_EQ(&Platform::deviceIo(), &outer);
    }
    EXPECT_EQ(&Platform::deviceIo(), &system);
    EXPECT_EQ(inner.FCalls, 1);
    EXPECT_EQ(outer.FCalls, 0);

    EXPECT_EQ(Platform::installDeviceIo(&outer), nullptr);
    EXPECT_EQ(Platform::installDeviceIo(nullptr), &outer);
    EXPECT_EQ(&Platform::deviceIo(), &system);
}
