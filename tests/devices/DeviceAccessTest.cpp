// How a run's device is opened, claimed and closed, over a device in memory
// behind the device seam.

#include "devices/Linux/DeviceAccess.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace
{

using Devices::Linux::claimVolume;
using Devices::Linux::closeRunDevice;
using Devices::Linux::openRunDevice;
using TestSupport::RecordingDeviceIo;

// Both opens pass first and their flag words are compared whole, so a missing or additional flag
// fails. Then the device answers EINVAL, the usual reply where O_DIRECT is not supported, and
// exactly one attempt may follow: a second try without O_DIRECT would go through the page cache.
TEST(DeviceAccess, OpensUnbufferedAndNeverRetriesBuffered)
{
    RecordingDeviceIo device(0);
    Platform::ScopedDeviceIo seam(device);
    int fd = -1;
    ASSERT_EQ(openRunDevice("/dev/test", false, fd), ErrorCodes::resOK);
    // The number comes from the recording device, not the kernel, which shows that the open went
    // through the seam.
    EXPECT_EQ(fd, 1000);
    ASSERT_EQ(openRunDevice("/dev/test", true, fd), ErrorCodes::resOK);
    EXPECT_EQ(device.opensOf("/dev/test"),
              (std::vector<int>{O_RDONLY | O_DIRECT | O_CLOEXEC, O_RDWR | O_DIRECT | O_DSYNC | O_CLOEXEC}));

    // Without this the two opens above would count among the attempts on /dev/test checked below.
    device.FEvents.clear();
    device.FScript = [](const RecordingDeviceIo::Event&) -> int64_t { return -EINVAL; };
    TestSupport::ScopedLogCapture capture;
    EXPECT_EQ(openRunDevice("/dev/test", false, fd), ErrorCodes::resInvalidParameter);
    // fd still held the descriptor of the second open, so the failed open itself must have written
    // -1.
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(device.attemptsOf("/dev/test").size(), 1u);
    EXPECT_TRUE(capture.contains("/dev/test"));
}

// A refused open has one log line, the warning that names the node and the
// open's own errno, whoever asked for the open.
TEST(DeviceAccess, ARefusedOpenIsLoggedOnce)
{
    struct Case
    {
        const char* name;
        ErrorCodes::EResult (*open)(const std::string& path, int& fd);
    };
    const Case cases[] = {
        {"a run's open for reading", [](const std::string& path, int& fd) { return openRunDevice(path, false, fd); }},
        {"a run's open for writing", [](const std::string& path, int& fd) { return openRunDevice(path, true, fd); }},
        {"a volume's claim",
         [](const std::string& path, int& fd) {
             // Starts as true so that the false expected below has to be written by claimVolume
             // when its open is refused.
             bool unmounted = true;
             const ErrorCodes::EResult claimed = claimVolume(path, true, fd, unmounted);
             EXPECT_FALSE(unmounted);
             return claimed;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDeviceIo device(0);
        device.FScript = [](const RecordingDeviceIo::Event& call) -> int64_t {
            errno = ENOENT; // whatever errno holds, the seam's answer counts
            return call.event == RecordingDeviceIo::evOpen ? -EACCES : RecordingDeviceIo::passOn;
        };
        Platform::ScopedDeviceIo seam(device);
        TestSupport::ScopedLogCapture capture;
        // 0 is a valid descriptor number, so the -1 expected below shows that the open reset it.
        int fd = 0;
        EXPECT_EQ(c.open("/dev/kiv-refused", fd), ErrorCodes::resAccessDenied);
        EXPECT_EQ(fd, -1);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
        EXPECT_EQ(capture.lines()[0].message, "open /dev/kiv-refused: " + std::to_string(EACCES) + " (Permission denied)");
    }
}

// A write handle is flushed through the seam before it is closed, and a
// failed flush is the result; the descriptor goes either way.
TEST(DeviceAccess, ClosingAWriteHandleFlushesItFirst)
{
    struct Case
    {
        const char* name;
        bool write;
        int flushError;
        ErrorCodes::EResult result;
        int flushes;
    };
    const Case cases[] = {
        {"a read handle", false, 0, ErrorCodes::resOK, 0},
        {"a write handle", true, 0, ErrorCodes::resOK, 1},
        {"a write handle whose flush fails", true, EIO, ErrorCodes::resIOError, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDeviceIo device(0);
        // Only the flush is made to fail: with EIO the script returns -EIO for evFsync and passes
        // the open and the close on, so the close can still be seen after the failure.
        device.FScript = [&c](const RecordingDeviceIo::Event& call) -> int64_t {
            return call.event == RecordingDeviceIo::evFsync && c.flushError ? -c.flushError : RecordingDeviceIo::passOn;
        };
        Platform::ScopedDeviceIo seam(device);
        int fd = -1;
        ASSERT_EQ(openRunDevice("/dev/test", c.write, fd), ErrorCodes::resOK);
        TestSupport::ScopedLogCapture capture;
        EXPECT_EQ(closeRunDevice(fd, c.write), c.result);
        EXPECT_EQ(device.count(RecordingDeviceIo::evFsync, "/dev/test"), c.flushes);
        // For the read handle no flush is recorded, so this also relies on last() giving a lower
        // value for an event that did not happen than for the close.
        EXPECT_LT(device.last(RecordingDeviceIo::evFsync), device.last(RecordingDeviceIo::evClose, "/dev/test"));
        EXPECT_TRUE(device.FOpen.empty()) << "the descriptor was closed";
        // Compares two truth values: the fsync line must be there when the flush failed with EIO
        // and must be absent in the other two cases.
        EXPECT_EQ(capture.contains("fsync: " + std::to_string(EIO) + " ("), c.flushError == EIO);
    }
    EXPECT_EQ(closeRunDevice(-1, true), ErrorCodes::resOK) << "nothing to close";
}

} // namespace
