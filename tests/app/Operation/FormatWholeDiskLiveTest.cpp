// The formatter's command line for a volume that is a whole disk and for a
// partition, through the worker on loop devices, with fake formatters first
// on PATH that note their arguments. Needs root; skips itself otherwise.

#include "app/Operation/OperationFormat.h"
#include "core/Process.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/DiskImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::shellQuoted;

class FormatWholeDiskLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason({"losetup", "sfdisk", "mkfs.ext4"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
        for (const char* name : {"mkfs.fat", "mkfs.ntfs"})
        {
            const std::string program = FFakes.file(name);
            std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                   << shellQuoted(FFakes.file("arguments")) << "\n";
            ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        }
        const char* path = std::getenv("PATH");
        FPath = std::make_unique<TestSupport::ScopedEnvironment>("PATH", FFakes.path() + ":" + (path ? path : ""));
    }

    // The arguments the formatter was started with, one a line.
    std::vector<std::string> arguments() const
    {
        std::vector<std::string> lines;
        std::istringstream text(readFile(FFakes.file("arguments")));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    TestSupport::TempDir FDir;
    TestSupport::TempDir FFakes;
    std::unique_ptr<TestSupport::ScopedEnvironment> FPath;
};

// mkfs.fat refuses a whole disk without -I and mkntfs without -F; a
// partition gets neither, which also keeps mkntfs's own checks on.
TEST_F(FormatWholeDiskLive, OnlyAWholeDiskVolumeGetsTheWholeDiskSwitch)
{
    const struct
    {
        FormatFileSystem fileSystem;
        const char* wholeDiskSwitch;
    } fileSystems[] = {{ffsFAT, "-I"}, {ffsNTFS, "-F"}};
    for (const auto& f : fileSystems)
        for (const bool wholeDisk : {true, false})
        {
            SCOPED_TRACE(std::string(fileSystemName(f.fileSystem)) + (wholeDisk ? " on a whole disk" : " on a partition"));
            std::unique_ptr<TestSupport::LoopDevice> loop;
            std::unique_ptr<PartitionedLoop> disk;
            std::string node;
            if (wholeDisk)
            {
                // A loop device with a file system and no partitions.
                const std::string image = FDir.file("whole.img");
                TestSupport::makeImage(image, 8u << 20);
                ASSERT_TRUE(TestSupport::formatExt4(image, "kivwhole", "21111111-2222-3333-4444-555555555555"));
                loop = std::make_unique<TestSupport::LoopDevice>(image);
                ASSERT_TRUE(loop->available()) << loop->reason();
                node = loop->path();
            }
            else
            {
                disk = std::make_unique<PartitionedLoop>(FDir.file("parts.img"));
                ASSERT_TRUE(disk->available()) << disk->reason();
                node = disk->partition(1);
            }
            std::remove(FFakes.file("arguments").c_str());
            LoopWorker worker;
            KIVDevice* volume = worker.device(node, Devices::dcLogical);
            ASSERT_NE(volume, nullptr);
            auto* format = worker.add<OperationFormat>(volume);
            format->fileSystem = f.fileSystem;
            ASSERT_TRUE(worker.run());
            const OperationStatus status = format->getStatus();
            EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
            const std::vector<std::string> given = arguments();
            ASSERT_FALSE(given.empty()) << "the formatter did not run";
            EXPECT_EQ(given.back(), "/dev/fd/" + std::to_string(Utils::Process::passedDescriptorNumber))
                << "the volume goes as the descriptor checked";
            EXPECT_EQ(std::count(given.begin(), given.end(), f.wholeDiskSwitch), wholeDisk ? 1 : 0);
        }
}

} // namespace
