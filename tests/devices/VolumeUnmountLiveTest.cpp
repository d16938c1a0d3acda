// Unmounting and claiming a real volume: an ext4 loop device mounted in a
// temporary folder, with a bind mount of one of its folders elsewhere. Needs
// root to attach and mount; skips itself otherwise.

#include "devices/Linux/VolumeUnmount.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{

using TestSupport::shellQuoted;

class VolumeUnmountLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason({"losetup", "mkfs.ext4", "mount", "umount"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
        const std::string image = FDir.path() + "/ext4.img";
        TestSupport::makeImage(image, 16 * 1024 * 1024);
        ASSERT_TRUE(TestSupport::formatExt4(image, "kivumount", "12345678-1234-1234-1234-123456789abc"));
        FLoop = std::make_unique<TestSupport::LoopDevice>(image);
        ASSERT_TRUE(FLoop->available()) << FLoop->reason();
        FMount = FDir.path() + "/mnt";
        FBind = FDir.path() + "/bind";
        std::filesystem::create_directories(FMount);
        std::filesystem::create_directories(FBind);
        ASSERT_EQ(TestSupport::runQuietly("mount -t ext4 " + shellQuoted(FLoop->path()) + " " + shellQuoted(FMount)), 0);
        std::filesystem::create_directories(FMount + "/sub");
        ASSERT_EQ(TestSupport::runQuietly("mount --bind " + shellQuoted(FMount + "/sub") + " " + shellQuoted(FBind)), 0);
        FVolumeName = Devices::Linux::volumeNameOfNode(FLoop->path());
        ASSERT_FALSE(FVolumeName.empty());
    }

    void TearDown() override
    {
        if (FBusy >= 0)
            ::close(FBusy);
        if (!FBind.empty())
        {
            TestSupport::runQuietly("umount " + shellQuoted(FBind) + " 2>/dev/null");
            TestSupport::runQuietly("umount " + shellQuoted(FMount) + " 2>/dev/null");
        }
    }

    TestSupport::TempDir FDir;
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
    std::string FMount;
    std::string FBind;
    std::string FVolumeName;
    int FBusy = -1;
};

TEST_F(VolumeUnmountLive, EveryMountGoesAndTheClaimHolds)
{
    bool mounted = false;
    ASSERT_EQ(Devices::Linux::isMountedWithPartitions(FVolumeName, mounted), ErrorCodes::resOK);
    ASSERT_TRUE(mounted);
    // A mounted volume cannot be claimed.
    EXPECT_LT(::open(FLoop->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC), 0);
    const int fd = ::open(FLoop->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool unmounted = false;
    EXPECT_EQ(Devices::Linux::unmountVolume(fd, FLoop->path(), unmounted), ErrorCodes::resOK);
    ::close(fd);
    EXPECT_TRUE(unmounted);
    EXPECT_EQ(Devices::Linux::isMountedWithPartitions(FVolumeName, mounted), ErrorCodes::resOK);
    EXPECT_FALSE(mounted);
    const int claimed = ::open(FLoop->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    EXPECT_GE(claimed, 0) << "the claim after the unmount";
    if (claimed >= 0)
        ::close(claimed);
}

TEST_F(VolumeUnmountLive, ABusyVolumeStaysMountedWhereItIsBusy)
{
    FBusy = ::open((FMount + "/busy").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(FBusy, 0);
    const int fd = ::open(FLoop->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool unmounted = false;
    EXPECT_EQ(Devices::Linux::unmountVolume(fd, FLoop->path(), unmounted), ErrorCodes::resSharingViolation);
    ::close(fd);
    bool mounted = false;
    EXPECT_EQ(Devices::Linux::isMountedWithPartitions(FVolumeName, mounted), ErrorCodes::resOK);
    EXPECT_TRUE(mounted);
    EXPECT_TRUE(std::filesystem::exists(FMount + "/busy")) << "still mounted where it is busy";
}

} // namespace
