#include "platform/VolumeProber.h"

#include "tests/support/DiskImages.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>

using TestSupport::TempDir;

namespace
{

constexpr uint64_t MiB = 1024 * 1024;

bool haveFormatters()
{
    return TestSupport::haveProgram("mkfs.vfat") && TestSupport::haveProgram("mkfs.ext4") &&
           TestSupport::haveProgram("mkfs.ntfs") && TestSupport::haveProgram("sfdisk");
}

} // namespace

TEST(VolumeProber, ReadsLabelUuidTypeAndUsageOfImageFiles)
{
    if (!haveFormatters())
        GTEST_SKIP() << "mkfs.vfat, mkfs.ext4, mkfs.ntfs or sfdisk missing (scripts/install-deps installs them)";
    TempDir dir;
    struct Case
    {
        const char* name;
        bool (*format)(const std::string& path);
        const char* type;
        const char* label;
        const char* uuid; // empty: only checked for being non-empty
    };
    const Case cases[] = {
        {"fat", [](const std::string& p) { return TestSupport::formatVfat(p, "KIVFAT", "1234ABCD"); }, "vfat",
         "KIVFAT", "1234-ABCD"},
        {"ext4",
         [](const std::string& p) { return TestSupport::formatExt4(p, "kiv ext", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"); },
         "ext4", "kiv ext", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"},
        {"ntfs", [](const std::string& p) { return TestSupport::formatNtfs(p, "KIV NTFS"); }, "ntfs", "KIV NTFS", ""},
    };
    const Platform::VolumeProber prober;
    for (const Case& c : cases)
    {
        const std::string image = dir.file(c.name);
        TestSupport::makeImage(image, 16 * MiB);
        ASSERT_TRUE(c.format(image)) << c.name;
        Platform::VolumeSignature signature;
        EXPECT_EQ(prober.probeVolume(image, signature), 0) << c.name;
        EXPECT_EQ(signature.FType, c.type) << c.name;
        EXPECT_EQ(signature.FLabel, c.label) << c.name;
        EXPECT_EQ(signature.FUsage, "filesystem") << c.name;
        if (*c.uuid)
            EXPECT_EQ(signature.FUUID, c.uuid) << c.name;
        else
            EXPECT_EQ(signature.FUUID.size(), 16u) << c.name << " " << signature.FUUID;
    }
}

TEST(VolumeProber, FindsNothingOnBlankAndEmptyFilesAndFailsOnMissingOnes)
{
    TempDir dir;
    const Platform::VolumeProber prober;
    Platform::VolumeSignature signature;
    signature.FType = "stale";

    TestSupport::makeImage(dir.file("blank"), 4 * MiB);
    EXPECT_EQ(prober.probeVolume(dir.file("blank"), signature), 0);
    EXPECT_EQ(signature.FType, "");
    EXPECT_EQ(signature.FUsage, "");

    TestSupport::makeImage(dir.file("empty"), 0);
    EXPECT_EQ(prober.probeVolume(dir.file("empty"), signature), 0);
    EXPECT_EQ(signature.FUsage, "");

    EXPECT_EQ(prober.probeVolume(dir.file("missing"), signature), -ENOENT);
    std::vector<Platform::PartitionEntry> partitions;
    EXPECT_EQ(prober.listPartitions(dir.file("missing"), partitions), -ENOENT);
    EXPECT_EQ(prober.listPartitions(dir.file("blank"), partitions), 0);
    EXPECT_TRUE(partitions.empty());
}

TEST(VolumeProber, ListsDosPartitionsWithTheExtendedContainerMarked)
{
    if (!haveFormatters())
        GTEST_SKIP() << "sfdisk missing (scripts/install-deps installs it)";
    TempDir dir;
    const std::string image = dir.file("disk");
    TestSupport::makeImage(image, 32 * MiB);
    // One primary, an extended container holding two logical drives.
    ASSERT_TRUE(TestSupport::partitionImage(image, "label: dos\nstart=2048,size=8M,type=83\n"
                                                   "start=18432,type=5\n"
                                                   "start=20480,size=4M,type=83\n"
                                                   "start=30720,type=c\n"));
    std::vector<Platform::PartitionEntry> partitions;
    ASSERT_EQ(Platform::VolumeProber().listPartitions(image, partitions), 0);
    ASSERT_EQ(partitions.size(), 4u);
    struct Expected
    {
        int32_t number;
        uint64_t start;
        bool extended;
        bool logical;
    };
    const Expected expected[] = {{1, 2048, false, false}, {2, 18432, true, false}, {5, 20480, false, true},
                                 {6, 30720, false, true}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(partitions[i].FNumber, expected[i].number) << i;
        EXPECT_EQ(partitions[i].FStart, expected[i].start) << i;
        EXPECT_EQ(partitions[i].FExtended, expected[i].extended) << i;
        EXPECT_EQ(partitions[i].FLogical, expected[i].logical) << i;
    }
    EXPECT_EQ(partitions[0].FSize, 16384u);
    EXPECT_EQ(partitions[2].FSize, 8192u);
}
