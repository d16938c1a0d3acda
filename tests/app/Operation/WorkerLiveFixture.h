#pragma once

// Loop devices, mounts and a busy process for runs through the worker; the
// fixture skips without root. Everything it attached, mounted or started goes
// in TearDown.

#include "app/Operation/PatternOperations.h"
#include "tests/app/Operation/WorkerKit.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/PartitionedLoop.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace OperationTests
{

using Operations::Operation;
using Operations::OperationManager;
using Operations::OperationStatus;
using TestSupport::RecordingDeviceIo;
using TestSupport::shellQuoted;

inline constexpr uint64_t MB = 1u << 20;

// The volume images: ext4 with 1 KiB blocks, two groups of 8 MiB. A write
// run at three quarters lands in the second group's unused data blocks,
// which the file system itself never writes while nothing is stored.
inline constexpr uint64_t volumeBytes = 16 * MB;
inline constexpr float volumeStart = 0.75f;
inline constexpr uint64_t volumeTarget = 12 * MB;

// The partitioned disk: p1 (ext4) from 1 MiB, p2 (blank) from 17 MiB, both
// 16 MiB, then free space. A write run at the middle lands inside p2.
inline constexpr uint64_t diskBytes = 48 * MB;
inline constexpr uint64_t diskTarget = 24 * MB;
inline const char* const diskLayout = "label: dos\nstart=2048,size=32768,type=83\nstart=34816,size=32768,type=83\n";

class WorkerLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason =
            TestSupport::loopSkipReason({"losetup", "mkfs.ext4", "mount", "umount", "sfdisk", "sleep"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
        // The volumes are mounted in the machine's mount namespace, where
        // other test programs copy the mounts into namespaces of their own:
        // the copies must receive the runs' unmounts, or they would keep the
        // volumes from being claimed.
        FShared.emplace(FDir.path());
        ASSERT_TRUE(FShared->shared()) << FShared->reason();
        FManager.setDeviceResolver(FDevices.resolver());
    }

    void TearDown() override
    {
        FManager.shutdown();
        if (FBusy > 0)
        {
            ::kill(FBusy, SIGKILL);
            ::waitpid(FBusy, nullptr, 0);
        }
        for (auto point = FMounts.rbegin(); point != FMounts.rend(); ++point)
            TestSupport::runQuietly("umount " + shellQuoted(*point) + " 2>/dev/null");
        detachAll();
    }

    // Detaches every loop device the test attached, its partitions' nodes
    // removed.
    void detachAll()
    {
        FDisks.clear();
        FLoops.clear();
    }

    std::string attach(const std::string& image, const std::string& options = "")
    {
        FLoops.push_back(std::make_unique<TestSupport::LoopDevice>(image, options));
        EXPECT_TRUE(FLoops.back()->available()) << FLoops.back()->reason();
        return FLoops.back()->path();
    }

    // An ext4 volume on a loop device of its own; its image in `image`.
    std::string ext4Volume(const std::string& name, std::string& image)
    {
        image = FDir.file(name + ".img");
        TestSupport::makeImage(image, volumeBytes);
        EXPECT_TRUE(TestSupport::formatExt4(image, name, "0b5e1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d"));
        return attach(image);
    }

    // The partitioned disk attached with --partscan, p1 formatted ext4.
    std::string partitionedDisk(std::string& image, uint64_t bytes = diskBytes, const char* layout = diskLayout)
    {
        image = FDir.file("disk.img");
        FDisks.push_back(std::make_unique<TestSupport::PartitionedLoop>(
            image, TestSupport::PartitionedLoop::Layout{.table = layout, .imageBytes = bytes}));
        const TestSupport::PartitionedLoop& disk = *FDisks.back();
        EXPECT_TRUE(disk.available()) << disk.reason();
        if (!disk.available())
            return "";
        // Kernels built without a DOS table parser list no partitions by
        // themselves; partx adds them, and a re-read drops them again.
        FKernelReadsTables = FKernelReadsTables || disk.listedByKernel();
        EXPECT_TRUE(TestSupport::formatExt4(disk.partition(1), "kivpart", "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"));
        return disk.disk();
    }

    // The disk and its two volumes as the controller would list them.
    KIVDevice& listDisk(const std::string& node, uint64_t bytes = diskBytes)
    {
        FDevices.addVolume("LD:p1", node + "p1", 16 * MB);
        FDevices.addVolume("LD:p2", node + "p2", 16 * MB);
        return FDevices.addDisk("PD:disk", node, bytes, {"LD:p1", "LD:p2"});
    }

    std::string mountAt(const std::string& node, const std::string& folder)
    {
        const std::string point = FDir.file(folder);
        std::filesystem::create_directories(point);
        EXPECT_EQ(TestSupport::runQuietly("mount -t ext4 " + shellQuoted(node) + " " + shellQuoted(point)), 0);
        FMounts.push_back(point);
        return point;
    }

    std::string bindAt(const std::string& source, const std::string& folder)
    {
        const std::string point = FDir.file(folder);
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(point);
        EXPECT_EQ(TestSupport::runQuietly("mount --bind " + shellQuoted(source) + " " + shellQuoted(point)), 0);
        FMounts.push_back(point);
        return point;
    }

    // A process with its working folder in `folder`, which keeps its mount busy.
    void busyIn(const std::string& folder)
    {
        FBusy = ::fork();
        ASSERT_GE(FBusy, 0);
        if (FBusy == 0)
        {
            if (::chdir(folder.c_str()) == 0)
                ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string cwd = "/proc/" + std::to_string(FBusy) + "/cwd";
        for (int i = 0; i < 500; ++i)
        {
            std::error_code error;
            if (std::filesystem::read_symlink(cwd, error) == folder)
                return;
            Threads::sleep(10);
        }
        FAIL() << "the busy process did not enter " << folder;
    }

    static bool isMountPoint(const std::string& point)
    {
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line))
        {
            std::istringstream fields(line);
            std::string id, parent, numbers, root, mountPoint;
            fields >> id >> parent >> numbers >> root >> mountPoint;
            if (mountPoint == point)
                return true;
        }
        return false;
    }

    // A hash of the image's bytes in [offset, offset + length), as the kernel
    // has them: a number that a failed comparison can print.
    static size_t hashOf(const std::string& image, uint64_t offset, uint64_t length)
    {
        TestSupport::runQuietly("sync");
        std::ifstream in(image, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string bytes(length, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(length));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return std::hash<std::string>{}(bytes);
    }

    template <class Leaf>
    Leaf* addRun(const std::string& identifier, float start = 0.0f, int32_t blocksPerOperation = 64, int32_t maxMB = 1)
    {
        auto* run = new Leaf(identifier);
        run->blocksPerOperation = blocksPerOperation;
        run->startPosition = start;
        run->maxMB = maxMB;
        FManager.add(run);
        return run;
    }

    void run()
    {
        Platform::ScopedDeviceIo seam(FLog);
        FManager.start();
        OperationTests::runToEnd(FManager);
        EXPECT_TRUE(FLog.FOpen.empty()) << "descriptors left open after the run";
    }

    static void expectFailed(const Operation* operation, ErrorCodes::EResult result)
    {
        const OperationStatus status = operation->getStatus();
        EXPECT_EQ(status.state, Operations::osFailed) << operation->getId();
        EXPECT_EQ(status.result, result) << operation->getId() << ": " << ErrorCodes::resultName(status.result);
    }

    static void expectCompleted(const Operation* operation)
    {
        const OperationStatus status = operation->getStatus();
        EXPECT_EQ(status.state, Operations::osCompleted) << operation->getId();
        EXPECT_EQ(status.result, ErrorCodes::resOK)
            << operation->getId() << ": " << ErrorCodes::resultName(status.result);
    }

    TestSupport::TempDir FDir;
    std::optional<TestSupport::SharedMountFolder> FShared; // goes after TearDown's unmounts
    std::vector<std::unique_ptr<TestSupport::LoopDevice>> FLoops;
    std::vector<std::unique_ptr<TestSupport::PartitionedLoop>> FDisks;
    std::vector<std::string> FMounts;
    pid_t FBusy = -1;
    bool FKernelReadsTables = false;
    OperationTests::WorkerDevices FDevices;
    // The worker's device calls on the test's own loop devices, in order.
    RecordingDeviceIo FLog{RecordingDeviceIo::beKernel};
    OperationManager FManager;
};

} // namespace OperationTests
