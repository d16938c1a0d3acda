// What a loop device reads (its file, offset and size limit), as sysfs tells
// it, for the disk and for its partitions, in a tree the test builds.

#include "devices/Linux/LoopMapping.h"
#include "platform/SysRoot.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/SysfsParents.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{

using Devices::Linux::LoopMapping;
using Devices::Linux::loopDiskOf;
using Devices::Linux::readLoopMapping;
using TestSupport::FakeSysfs;

TEST(LoopMapping, TheDiskOfALoopNodeAndItsMappingFromSysfs)
{
    TestSupport::TempDir dir;
    FakeSysfs sys(dir.path());
    sys.addDisk(TestSupport::disk("loop3", "", 7, 3, 8192))
        .addPartition("loop3", "loop3p1", 1, 259, 0, 2048, 4096)
        .addDisk(TestSupport::disk("loop4", "", 7, 4, 0))
        .addDisk(TestSupport::disk("loop5", "", 7, 5, 8192))
        .addDisk(TestSupport::disk("sda", TestSupport::SysfsParents::sataDevice(1), 8, 0, 8192))
        .addPartition("sda", "sda1", 1, 8, 1, 2048, 4096);
    const auto setMapping = [&](const std::string& name, const std::string& file, const char* offset,
                                const char* limit) {
        const std::string folder = "/sys" + sys.sysPathOf(name) + "/loop/";
        sys.setFile(folder + "backing_file", file + "\n")
            .setFile(folder + "offset", std::string(offset) + "\n")
            .setFile(folder + "sizelimit", std::string(limit) + "\n");
    };
    setMapping("loop3", "/images/disk one.img", "1048576", "4194304");
    // Unlinked since it was attached: the device still reads the same file.
    setMapping("loop5", "/images/old.img (deleted)", "0", "0");
    const Platform::SysRoot root(dir.path());

    struct Case
    {
        const char* node;
        const char* disk; // empty: no loop device
        std::optional<LoopMapping> mapping;
    };
    const Case cases[] = {
        {"loop3", "loop3", LoopMapping{"/images/disk one.img", 1048576, 4194304}},
        {"loop3p1", "loop3", LoopMapping{"/images/disk one.img", 1048576, 4194304}},
        // Detached: the device is there, its mapping is not.
        {"loop4", "loop4", std::nullopt},
        {"loop5", "loop5", LoopMapping{"/images/old.img", 0, 0}},
        {"sda", "", std::nullopt},
        {"sda1", "", std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::string disk = loopDiskOf(root, sys.sysPathOf(c.node));
        EXPECT_EQ(disk, *c.disk ? sys.sysPathOf(c.disk) : std::string()) << c.node;
        EXPECT_EQ(readLoopMapping(root, disk), c.mapping) << c.node;
    }
    EXPECT_EQ(loopDiskOf(root, ""), "");
}

} // namespace
