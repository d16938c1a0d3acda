// The disk sequence an identifier carries, and the number the kernel gives
// an open descriptor.

#include "devices/Linux/DiskSequence.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace
{

using Devices::Linux::diskSequenceOf;
using Devices::Linux::instanceIdOf;

// What follows the "@" has to be a decimal number as a whole and fit 64 bits: "@1x" is not read as
// 1, and 18446744073709551615 is the largest value accepted. Zero is a real sequence, which is why
// the result is an optional and not a number with 0 for "none".
TEST(DiskSequence, IsTheNumberAfterTheLastAtOfTheLastName)
{
    struct Case
    {
        const char* identifier;
        std::optional<uint64_t> sequence;
    };
    const Case cases[] = {
        {"PD:/devices/virtual/block/loop1@13", 13},
        {"LD:/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1@7", 7},
        {"PD:/devices/virtual/block/loop1@0", 0},
        {"PD:/devices/virtual/block/loop1@18446744073709551615", UINT64_MAX},
        // Past 64 bits, or no number at all: none.
        {"PD:/devices/virtual/block/loop1@18446744073709551616", std::nullopt},
        {"PD:/devices/virtual/block/loop1@", std::nullopt},
        {"PD:/devices/virtual/block/loop1@1x", std::nullopt},
        {"PD:/devices/virtual/block/loop1@-1", std::nullopt},
        {"PD:/devices/virtual/block/loop1", std::nullopt},
        // An "@" of a device folder above the disk (device tree names) is
        // no sequence.
        {"PD:/devices/platform/soc@0/fe320000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1", std::nullopt},
        {"PD:/devices/platform/soc@0/fe320000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1@4", 4},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diskSequenceOf(c.identifier), c.sequence) << c.identifier;
}

// The number is cut off by the same last-name rule as above, so the "@0" of soc@0 stays in the
// path. The kind in front is optional, and a path that does not lie under /devices gives an empty
// string.
TEST(DiskSequence, TheSysfsPathOfAnIdentifierIsWhatLiesBetweenItsKindAndItsNumber)
{
    struct Case
    {
        const char* identifier;
        const char* sysPath;
    };
    const Case cases[] = {
        {"PD:/devices/virtual/block/loop1@13", "/devices/virtual/block/loop1"},
        {"LD:/devices/virtual/block/loop1/loop1p2@13", "/devices/virtual/block/loop1/loop1p2"},
        {"PD:/devices/virtual/block/loop1", "/devices/virtual/block/loop1"},
        {"/devices/virtual/block/loop1@2", "/devices/virtual/block/loop1"},
        {"PD:/devices/platform/soc@0/fe320000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1",
         "/devices/platform/soc@0/fe320000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1"},
        // Names of no sysfs device: a scripted one, an image file.
        {"PD:disk", ""},
        {"/home/user/disk.img", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Devices::Linux::sysPathOf(c.identifier), c.sysPath) << c.identifier;
}

TEST(DiskSequence, InstanceIdsAreReadBackToTheirNumber)
{
    EXPECT_EQ(instanceIdOf("/devices/virtual/block/loop1", std::nullopt), "/devices/virtual/block/loop1");
    EXPECT_EQ(instanceIdOf("/devices/virtual/block/loop1", 42), "/devices/virtual/block/loop1@42");
    // The path already holds an "@0" in a folder name, so reading back 9 shows that the appended
    // number is the one found.
    EXPECT_EQ(diskSequenceOf(instanceIdOf("/devices/platform/soc@0/block/mmcblk0", 9)), 9u);
}

// The descriptor's number is the one sysfs shows for the disk, and a new
// image under the same node gets a new one.
TEST(DiskSequence, AnOpenDescriptorGivesTheDisksNumberAndANewDiskANewOne)
{
    // Loop devices depend on the machine the tests run on, so the test is skipped with a reason
    // there instead of failing.
    if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // Declared before the loop device and therefore destroyed after it, so the folder with the
    // image files outlives the object that uses them.
    TestSupport::TempDir folder;
    for (const char* name : {"a.img", "b.img"})
        TestSupport::makeImage(folder.file(name), 1u << 20);
    TestSupport::LoopDevice loop(folder.file("a.img"));
    ASSERT_TRUE(loop.available()) << loop.reason();
    // substr(5) drops "/dev/": for /dev/loop3 the attribute is /sys/block/loop3/diskseq.
    const std::string attribute = "/sys/block/" + loop.path().substr(5) + "/diskseq";
    // Opens the attribute anew on each call, because the number has to be read again after the
    // swap. If it cannot be read, the result is 0.
    const auto sysfsNumber = [&] {
        std::ifstream in(attribute);
        uint64_t number = 0;
        in >> number;
        return number;
    };
    // Each call opens its own descriptor, so the second number belongs to the disk that is there
    // after the swap. The checks are EXPECT and not ASSERT because ASSERT returns without a value,
    // which a lambda that returns a number cannot do.
    const auto descriptorNumber = [&] {
        const int fd = ::open(loop.path().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        uint64_t number = 0;
        EXPECT_EQ(Devices::Linux::readDiskSequence(fd, number), 0);
        ::close(fd);
        return number;
    };
    const uint64_t first = descriptorNumber();
    EXPECT_EQ(first, sysfsNumber());
    std::string why;
    ASSERT_TRUE(loop.swapTo(folder.file("b.img"), why)) << why;
    const uint64_t second = descriptorNumber();
    EXPECT_EQ(second, sysfsNumber());
    // The kernel hands out these numbers in rising order for the whole machine. Another disk may
    // take one in between, so the test asks for a larger number and not for first + 1.
    EXPECT_GT(second, first);
}

} // namespace
