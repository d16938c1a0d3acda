// Formats through the worker and manager on loop devices the tests attach,
// with the system's formatters and with a fake one put first on PATH.
// Needs root; skips itself with the reason otherwise.

#include "app/Operation/OperationFormat.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/support/DiskImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace Operations;
using namespace OperationTests;
using TestSupport::shellQuoted;
using Clock = std::chrono::steady_clock;

// The -p makes blkid read the device itself and not its cache, which could still name the file
// system from before the format. The exit status is dropped, as a failed probe shows up as a value
// that does not match.
std::string probe(const std::string& node, const std::string& tag)
{
    int status = 0;
    return TestSupport::runForOutput("blkid -p -o value -s " + tag + " " + shellQuoted(node), status);
}

// With -n the check changes nothing on the volume, and exit status 0 means that it found no
// errors.
bool fatChecks(const std::string& node)
{
    return TestSupport::runQuietly("fsck.fat -n " + shellQuoted(node)) == 0;
}

// Whether the process is gone (a zombie nobody reaps counts as gone).
bool processGone(pid_t pid)
{
    // For a process that no longer exists the file does not open, the loop ends at once and the
    // answer is true. A zombie still has the file, with a Z in its State line.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0)
            return line.find('Z') != std::string::npos;
    return true;
}

class FormatLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::loopSkipReason(
            {"losetup", "sfdisk", "mkfs.ext4", "mkfs.fat", "mkfs.ntfs", "fsck.fat", "ntfs-3g", "mount", "umount",
             "findmnt", "blkid"});
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // Runs one format to its end and returns the status it left. The hook usually lives in the
    // calling test, so it is taken off the manager again before the return. The run is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    static OperationStatus format(LoopWorker& worker, KIVDevice* device, FormatFileSystem fileSystem, bool quick,
                                  ProgressHook* hook = nullptr)
    {
        auto* operation = worker.add<OperationFormat>(device);
        operation->fileSystem = fileSystem;
        operation->quickFormat = quick;
        if (hook)
            worker.manager().addListener(hook);
        EXPECT_TRUE(worker.run());
        if (hook)
            worker.manager().removeListener(hook);
        return operation->getStatus();
    }

    // An unpartitioned image carrying ext4, so that it is listed as a volume.
    std::unique_ptr<TestSupport::LoopDevice> wholeDiskVolume(const std::string& name, uint64_t bytes)
    {
        // The file system is written into the image before the attach, so the device carries ext4
        // from its first moment. A null result means that mkfs.ext4 failed, and callers test the
        // pointer before they ask whether the device is available.
        const std::string image = FDir.file(name);
        TestSupport::makeImage(image, bytes);
        if (!TestSupport::formatExt4(image, "kivformat", "11111111-2222-3333-4444-555555555555"))
            return nullptr;
        return std::make_unique<TestSupport::LoopDevice>(image);
    }

    TestSupport::TempDir FDir;
};

TEST_F(FormatLive, FatWidthFollowsTheVolumeSize)
{
    constexpr uint64_t MiB = 1 << 20;
    // The sizes sit on both sides of the last step: 2146435072 bytes still give FAT16, and one
    // sector more gives FAT32. Here blkid reads the width from the finished volume, not from the
    // arguments.
    const struct
    {
        uint64_t bytes;
        const char* version;
    } cases[] = {{10 * MiB, "FAT12"}, {100 * MiB, "FAT16"}, {2146435072, "FAT16"}, {2146435072 + 512, "FAT32"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        auto loop = wholeDiskVolume("fat.img", c.bytes);
        ASSERT_TRUE(loop && loop->available());
        // Declared after the loop device, so the worker is destroyed before the device it works
        // on.
        LoopWorker worker;
        KIVDevice* volume = worker.device(loop->path(), Devices::dcLogical);
        ASSERT_NE(volume, nullptr);
        const OperationStatus status = format(worker, volume, ffsFAT, true);
        EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(probe(loop->path(), "TYPE"), "vfat");
        EXPECT_EQ(probe(loop->path(), "VERSION"), c.version);
        EXPECT_TRUE(fatChecks(loop->path()));
        EXPECT_TRUE(worker.manager().devicesChanged());
    }
}

TEST_F(FormatLive, FullFatFormatOfAPartitionZeroesItAndKeepsItsNeighbour)
{
    PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    // The whole image before the run, to compare with what lies around the partition afterwards.
    const std::string before = readFile(disk.image());
    LoopWorker worker;
    KIVDevice* volume = worker.device(disk.partition(2), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    const OperationStatus status = format(worker, volume, ffsFAT, false);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(status.ioByteCount, PartitionedLoop::secondSize) << "the zero fill shows as progress";
    EXPECT_EQ(probe(disk.partition(2), "VERSION"), "FAT16");
    EXPECT_TRUE(fatChecks(disk.partition(2)));
    const std::string after = readFile(disk.image());
    const uint64_t begin = PartitionedLoop::secondStart;
    const uint64_t end = begin + PartitionedLoop::secondSize;
    // The bytes in front of and behind the partition must be unchanged, so neither the zero fill
    // nor the formatter may use a position relative to the wrong start.
    EXPECT_TRUE(outside(after, begin, end) == outside(before, begin, end));
    // The formatter writes its tables at the front; the rest is our zeros.
    const std::string tail = after.substr(begin + PartitionedLoop::secondSize / 2, PartitionedLoop::secondSize / 2);
    EXPECT_EQ(tail.find_first_not_of('\0'), std::string::npos);
}

TEST_F(FormatLive, NtfsQuickAndFullMountWithNtfs3g)
{
    // Each round attaches a fresh disk, so the full format does not find the result of the quick
    // one.
    for (const bool quick : {true, false})
    {
        SCOPED_TRACE(quick ? "quick" : "full");
        PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
        ASSERT_TRUE(disk.available()) << disk.reason();
        const std::string before = readFile(disk.image());
        LoopWorker worker;
        KIVDevice* volume = worker.device(disk.partition(2), Devices::dcLogical);
        ASSERT_NE(volume, nullptr);
        const OperationStatus status = format(worker, volume, ffsNTFS, quick);
        EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
        EXPECT_EQ(probe(disk.partition(2), "TYPE"), "ntfs");
        if (!quick)
        {
            EXPECT_EQ(status.progress, 1.0f) << "mkntfs's own zero fill reports its percentages";
        }
        const std::string after = readFile(disk.image());
        const uint64_t begin = PartitionedLoop::secondStart;
        const uint64_t end = begin + PartitionedLoop::secondSize;
        EXPECT_TRUE(outside(after, begin, end) == outside(before, begin, end));
        const std::string mountPoint = FDir.file("ntfs");
        // Does not fail when the folder is left from the first round.
        std::filesystem::create_directories(mountPoint);
        // Mounting asks more of the volume than the signature that blkid looks for: the driver has
        // to accept its structures.
        EXPECT_EQ(TestSupport::runQuietly("ntfs-3g " + shellQuoted(disk.partition(2)) + " " + shellQuoted(mountPoint)), 0);
        // The mount has to go before the disk is detached at the end of the round.
        TestSupport::runQuietly("umount " + shellQuoted(mountPoint));
    }
}

// A process elsewhere that copies the machine's mounts while the volume is
// mounted (as a test beside this one may) holds no copy of it, so the run's
// unmount frees the volume for its claim.
TEST_F(FormatLive, AMountedVolumeIsUnmountedThenFormatted)
{
    PartitionedLoop disk(FDir.file("parts.img"), patternedLayout());
    ASSERT_TRUE(disk.available()) << disk.reason();
    TestSupport::MountCopyHolder elsewhere;
    MountedExt4 mount(disk.partition(1), FDir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    // The copy is made after the mount. Made earlier, it could not contain the volume anyway, and
    // the next check would prove nothing.
    ASSERT_TRUE(elsewhere.copyNow());
    EXPECT_FALSE(elsewhere.holds(FDir.file("mnt")));
    LoopWorker worker;
    KIVDevice* volume = worker.device(disk.partition(1), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    // Makes sure that the device was listed as mounted, so that the run really has something to
    // unmount.
    ASSERT_EQ(volume->getMountPointCount(), 1u);
    const OperationStatus status = format(worker, volume, ffsFAT, true);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    EXPECT_FALSE(mount.stillMounted());
    EXPECT_EQ(probe(disk.partition(1), "TYPE"), "vfat");
    EXPECT_TRUE(fatChecks(disk.partition(1)));

    // Unmounted by that run, it has no mount point and is formatted again.
    KIVDevice* again = worker.device(disk.partition(1), Devices::dcLogical);
    // The worker hands out the same object as before, so the count of 0 below shows that the first
    // run updated the device and that it was not merely listed anew.
    ASSERT_EQ(again, volume);
    EXPECT_EQ(volume->getMountPointCount(), 0u);
    const OperationStatus second = format(worker, volume, ffsNTFS, true);
    EXPECT_EQ(second.state, osCompleted) << ErrorCodes::resultName(second.result);
    EXPECT_EQ(probe(disk.partition(1), "TYPE"), "ntfs");
}

TEST_F(FormatLive, ADiskOrAMissingFormatterIsAnInvalidParameter)
{
    auto loop = wholeDiskVolume("disk.img", 8u << 20);
    ASSERT_TRUE(loop && loop->available());
    LoopWorker worker;
    // The same node is asked for twice in this test, here as a disk, which a format refuses, and
    // further down as a volume.
    KIVDevice* disk = worker.device(loop->path(), Devices::dcPhysical);
    ASSERT_NE(disk, nullptr);
    OperationStatus status = format(worker, disk, ffsFAT, true);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resInvalidParameter);

    KIVDevice* volume = worker.device(loop->path(), Devices::dcLogical);
    ASSERT_NE(volume, nullptr);
    auto* operation = worker.add<OperationFormat>(volume);
    operation->fileSystem = ffsNTFS;
    {
        // The program must be missing in both places that are searched, so PATH and the
        // operation's own folders point to an empty one. The block ends before the probe below,
        // which needs the usual PATH to find blkid.
        TestSupport::TempDir empty;
        TestSupport::ScopedEnvironment path("PATH", empty.path());
        operation->programFolders = {empty.path()};
        ASSERT_TRUE(worker.run());
    }
    status = operation->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resInvalidParameter);
    // The refusal came before anything was written, so the old file system is still there.
    EXPECT_EQ(probe(loop->path(), "TYPE"), "ext4");
}

// A fake mkfs.fat first on PATH: what it prints and how it ends are the test's.
class FakeFormatter : public FormatLive
{
protected:
    void SetUp() override
    {
        FormatLive::SetUp();
        // GTEST_SKIP in the base class returns only from the base's SetUp. Without this check the
        // code below would go on and attach a device although the tools or the rights are missing.
        if (IsSkipped())
            return;
        FLoop = wholeDiskVolume("volume.img", 4u << 20);
        ASSERT_TRUE(FLoop && FLoop->available());
        FVolume = FWorker.device(FLoop->path(), Devices::dcLogical);
        ASSERT_NE(FVolume, nullptr);
    }

    // Writes the script as mkfs.fat and puts its folder in front of PATH. The old PATH stays
    // behind it, so the script still finds sleep and the tests still find blkid and fsck.fat. A
    // test calls this before its run, as the program is searched for when the format starts.
    void install(const std::string& script)
    {
        const std::string program = FFakes.file("mkfs.fat");
        std::ofstream(program) << "#!/bin/sh\n" << script;
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        FPath = std::make_unique<TestSupport::ScopedEnvironment>("PATH", FFakes.path() + ":" + (path ? path : ""));
    }

    // Members are destroyed from the last to the first: the worker goes before its loop device,
    // and PATH is put back before the folder it names is removed.
    TestSupport::TempDir FFakes;
    std::unique_ptr<TestSupport::ScopedEnvironment> FPath;
    std::unique_ptr<TestSupport::LoopDevice> FLoop;
    LoopWorker FWorker;
    KIVDevice* FVolume = nullptr;
};

TEST_F(FakeFormatter, PercentagesAcrossWritesAndBackspacesAreTheProgress)
{
    // The number is split on purpose: the backspaces end the piece with 0%, then "   4" and "7%"
    // arrive in separate writes and make 47%. The exit codes test the environment as well: 3 if
    // LC_ALL is not C, 4 if standard input delivers a line. A completed run therefore shows that
    // neither was the case.
    install("printf 'Formatting:   0%%'; sleep 0.2\n"
            "printf '\\b\\b\\b\\b   4'; sleep 0.2\n"
            "printf '7%%'; sleep 0.2\n"
            "[ \"$LC_ALL\" = C ] || exit 3\n"
            "read line && exit 4\n"
            "exit 0\n");
    const OperationStatus status = format(FWorker, FVolume, ffsFAT, true);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    // The last percentage printed stays as the progress, even though the command succeeded.
    EXPECT_FLOAT_EQ(status.progress, 0.47f);
    // 47 percent of 4194304 bytes, cut to 1971322 by the integer division.
    EXPECT_EQ(status.ioByteCount, 47u * (4u << 20) / 100);
    // The three pauses of 0.2 seconds add up to 600000 microseconds, so this bound leaves some
    // room.
    EXPECT_GE(status.elapsedUS, 500000u) << "the clock runs for the command's lifetime";
}

// The system's mkfs.fat, which prints no progress, behind a wrapper that
// holds it back until the run has shown some: the bar moves before the
// formatter ends, and reaches the end only with its success.
TEST_F(FakeFormatter, AQuickFatFormatShowsProgressWhileTheFormatterRuns)
{
    // Looked up before install puts the wrapper first on PATH. Afterwards the search would find
    // the wrapper, which would then start itself.
    const std::string real = findProgram("mkfs.fat", {"/usr/sbin", "/sbin"});
    ASSERT_FALSE(real.empty());
    const std::string release = FFakes.file("release");
    // The wait ends after 60 rounds of 0.05 seconds, about 3 seconds. A run that shows no progress
    // thus fails at the check of shown and does not hang.
    install("i=0\nwhile [ ! -e " + shellQuoted(release) + " ] && [ $i -lt 60 ]; do sleep 0.05; i=$((i+1)); done\n" +
            "exec " + shellQuoted(real) + " \"$@\"\n");
    ProgressHook hook;
    float shown = 0.0f;
    hook.FHook = [&](Operation& operation) {
        const OperationStatus status = operation.getStatus();
        // Only the first progress above zero is kept, and only while the operation is running, so
        // the 1.0 of the finished run cannot be taken for it.
        if (shown == 0.0f && status.state == osRunning && status.progress > 0.0f)
        {
            shown = status.progress;
            // Creating this file lets the wrapper go on to the real formatter, so the progress
            // seen here came before that had started.
            std::ofstream(release).put('\n');
        }
    };
    const OperationStatus status = format(FWorker, FVolume, ffsFAT, true, &hook);
    EXPECT_GT(shown, 0.0f) << "no progress while the formatter ran";
    EXPECT_LT(shown, 1.0f);
    EXPECT_EQ(status.state, osCompleted) << ErrorCodes::resultName(status.result);
    EXPECT_EQ(status.progress, 1.0f);
    EXPECT_EQ(probe(FLoop->path(), "TYPE"), "vfat");
    EXPECT_TRUE(fatChecks(FLoop->path()));
}

TEST_F(FakeFormatter, AFailingCommandFailsTheFormat)
{
    // The percentage goes to standard output and the message to standard error. The exit status
    // alone decides the result, and the 50 percent reached remain as the progress of the failed
    // run.
    install("echo '50%'\necho 'mkfs.fat: cannot write' >&2\nexit 1\n");
    const OperationStatus status = format(FWorker, FVolume, ffsFAT, true);
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resUnhandledOSError);
    EXPECT_FLOAT_EQ(status.progress, 0.5f);
}

// The command never ends by itself: a run that ends at all was ended by
// Cancel, and one that Cancel left alone would run until the worker's own
// limit of two minutes. The bound between the two lies far above a quiet
// run's few milliseconds. Cancel comes once the command has noted both its
// processes: the progress alone may pass 5 % by the clock before a slow
// start of the command got that far.
TEST_F(FakeFormatter, CancelStopsACommandThatNeverEndsWithItsWholeGroup)
{
    const std::string pids = FFakes.file("pids");
    // $! is the background sleep and $$ the shell itself. The wait keeps the shell alive, so there
    // are two processes to end, and stopping only the one that was started would leave the sleep
    // behind.
    install("sleep 1000 &\necho $! > " + shellQuoted(pids) + "\necho $$ >> " + shellQuoted(pids) +
            "\nprintf ' 5%%\\n'\nwait\n");
    ProgressHook hook;
    Clock::time_point cancelled{};
    hook.FHook = [&](Operation&) {
        const std::string noted = readFile(pids);
        // Two line ends mean that both numbers are completely written. The unset time lets Cancel
        // be called only once, however often the hook runs.
        if (cancelled == Clock::time_point{} && std::count(noted.begin(), noted.end(), '\n') == 2)
        {
            cancelled = Clock::now();
            FWorker.manager().cancel();
        }
    };
    const OperationStatus status = format(FWorker, FVolume, ffsFAT, true, &hook);
    const auto took = Clock::now() - cancelled;
    // If Cancel was never called, the time measured above means nothing, so this is checked before
    // the bound.
    ASSERT_NE(cancelled, Clock::time_point{});
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, ErrorCodes::resCancelled);
    std::ifstream list(pids);
    pid_t pid = 0;
    int count = 0;
    while (list >> pid)
    {
        ++count;
        EXPECT_TRUE(processGone(pid)) << pid;
    }
    // An empty list would pass the loop without a single check, so the count proves that both
    // processes were looked at.
    EXPECT_EQ(count, 2);
}

} // namespace
