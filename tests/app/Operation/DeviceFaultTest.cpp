/*
 * Provokes faults beneath loop devices and checks the result code and byte count with which a
 * sequential diagnostic ends. A fault test attaches an image, takes away part of it or the room to
 * store it, and lets runDiagnostic walk the full 4 MiB that the device had when attached. The
 * order matters: the image needs its full size at the attach, and a cut comes only afterwards, so
 * that the block count given to the run is larger than what is left. The last test needs no
 * transfer and only opens the node without rights.
 */
#include "tests/app/Operation/OperationTestKit.h"

#include "devices/Linux/DeviceAccess.h"
#include "tests/support/AsNobody.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

using namespace Operations;
using Devices::Linux::closeRunDevice;
using Devices::Linux::openRunDevice;
using OperationTests::GeometryRun;
using TestSupport::shellQuoted;

// Device faults as the kernel reports them on loop devices the test attaches.
class DeviceFaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop devices need root";
    }

    // A sequential diagnostic over the whole device as the wrapper saw it
    // when attached: `blocks` blocks of 512 bytes.
    template <class Leaf>
    OperationStatus runDiagnostic(const std::string& node, uint64_t blocks)
    {
        GeometryRun<Leaf> run(512, blocks);
        // 64 blocks of 512 bytes make groups of 32 KiB, the unit in which the byte counts below
        // advance.
        run.blocksPerOperation = 64;
        int fd = -1;
        // The kind of the operation decides how the node is opened, and the same flag goes to
        // closeRunDevice so that the close matches the open.
        const bool write = isWriteKind(run.getKind());
        EXPECT_EQ(openRunDevice(node, write, fd), ErrorCodes::resOK);
        EXPECT_EQ(run.run(fd), ErrorCodes::resOK);
        closeRunDevice(fd, write);
        return run.getStatus();
    }
};

TEST_F(DeviceFaultTest, ShrunkDeviceEndsWithAnIncompleteTransfer)
{
    TestSupport::TempDir folder;
    const std::string image = folder.path() + "/disk.img";
    TestSupport::makeImage(image, 4u << 20);
    TestSupport::LoopDevice loop(image, "--direct-io=on");
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    // The device object still counts 8192 blocks; the node now ends mid-group.
    ASSERT_EQ(::truncate(image.c_str(), (2u << 20) + 8192), 0);
    // Makes the loop driver take over the new file size. Without it the node would still claim 4
    // MiB, which is the case of the next test.
    ASSERT_EQ(TestSupport::runQuietly("losetup -c " + shellQuoted(loop.path())), 0);
    const OperationStatus status = runDiagnostic<OperationDiagnosticSequentialRead>(loop.path(), 8192);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resIncompleteIO);
    // 2 MiB are 64 whole groups of 32 KiB. The 65th finds only 8 KiB, and that part is not
    // counted.
    EXPECT_EQ(status.ioByteCount, 2u << 20);
}

TEST_F(DeviceFaultTest, BackingFileCutUnderTheDeviceIsAnIOError)
{
    TestSupport::TempDir folder;
    const std::string image = folder.path() + "/disk.img";
    TestSupport::makeImage(image, 4u << 20);
    TestSupport::LoopDevice loop(image, "--direct-io=on");
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    // The loop driver is not told of this cut, so the node still claims 4 MiB and reads past 1 MiB
    // fail beneath it instead of ending short.
    ASSERT_EQ(::truncate(image.c_str(), 1u << 20), 0);
    int status = 0;
    // Block 512 of 4096 bytes lies at 2 MiB, inside the device but behind the end of the file. The
    // direct read keeps the page cache from answering.
    const std::string probe = TestSupport::runForOutput(
        "dd if=" + shellQuoted(loop.path()) + " of=/dev/null bs=4096 skip=512 count=1 iflag=direct 2>&1", status);
    if (status == 0)
        GTEST_SKIP() << "this kernel reads zeros past the end of a loop device's backing file";
    const OperationStatus run = runDiagnostic<OperationDiagnosticSequentialRead>(loop.path(), 8192);
    EXPECT_EQ(run.state, osFailed);
    EXPECT_EQ(run.result, ErrorCodes::resIOError);
}

TEST_F(DeviceFaultTest, FullBackingFileSystemIsOutOfSpace)
{
    // The file system holds 1 MiB and the image claims 4 MiB, so the writes run out of room on the
    // way.
    TestSupport::ScopedTmpfs tmpfs(1u << 20);
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs";
    const std::string image = tmpfs.path() + "/disk.img";
    TestSupport::makeImage(image, 4u << 20);
    TestSupport::LoopDevice loop(image);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    const OperationStatus status = runDiagnostic<OperationDiagnosticSequentialWrite>(loop.path(), 8192);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resOutOfSpace);
    EXPECT_LT(status.ioByteCount, 4u << 20);
}

TEST_F(DeviceFaultTest, UserWithoutRightsCannotOpen)
{
    TestSupport::BlankLoopDevice loop(1u << 20);
    if (!loop.available())
        GTEST_SKIP() << loop.reason();
    // Exit code 0 needs both opens to be denied, so a refusal of writing alone does not pass.
    const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string&) {
        int fd = -1;
        const ErrorCodes::EResult read = openRunDevice(loop.path(), false, fd);
        const ErrorCodes::EResult write = openRunDevice(loop.path(), true, fd);
        return read == ErrorCodes::resAccessDenied && write == ErrorCodes::resAccessDenied ? 0 : 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

} // namespace
