/*
 * Checks backing a device up into an image file and restoring it, against a device held in memory
 * whose transfers are recorded and can be scripted to fail. A test puts the memory behind the
 * device calls, names the image, then either lets run() do the whole copy or goes through begin(),
 * tick() and end() itself to look between the steps. Refusals are expected from begin(), before a
 * block moves; a tick then copies up to 1024 blocks, and a backup builds its new image beside the
 * earlier one, which has to survive a failure or a stop.
 */
#include "app/Operation/OperationBackupRestore.h"
#include "core/AtomicFile.h"
#include "core/InvokingUser.h"
#include "tests/app/Operation/LoopWorker.h"
#include "tests/app/Operation/OperationTestKit.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedTmpfs.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <unistd.h>

namespace
{

using namespace Operations;
using TestSupport::RecordingDeviceIo;
using OperationTests::folderEntries;
using OperationTests::patternBytes;
using OperationTests::readFile;
using OperationTests::RepairRun;
using OperationTests::writeFile;

// Keeps the transfers of one direction in the order they were made, so a test can compare the
// exact split of a copy into requests.
std::vector<size_t> transferSizes(const RecordingDeviceIo& memory, bool write)
{
    std::vector<size_t> sizes;
    for (const auto& transfer : memory.transfers())
        if (transfer.write == write)
            sizes.push_back(transfer.size);
    return sizes;
}

// The parameter is the block size in bytes. Googletest builds a new fixture for each test and
// parameter, so every run starts with a folder of its own.
class BackupRestoreTest : public ::testing::TestWithParam<uint32_t>
{
protected:
    uint32_t blockSize() const { return GetParam(); }
    std::string image() const { return FDir.file("disk.img"); }

    TestSupport::TempDir FDir;
};

TEST_P(BackupRestoreTest, BackupCopiesEveryBlockAndRestoreWritesItBack)
{
    const uint32_t size = blockSize();
    const std::string device = patternBytes(2500 * size, 5);
    RecordingDeviceIo memory(device.size());
    std::copy(device.begin(), device.end(), memory.FData.begin());
    // Declared after memory, so it is destroyed first and the device calls stop going to the
    // buffer before the buffer is gone.
    Platform::ScopedDeviceIo seam(memory);

    RepairRun<OperationBackup> backup(size, 2500);
    backup.fileName = image();
    ASSERT_EQ(backup.run(1000), ErrorCodes::resOK);
    // A request is at most 1024 blocks, so 2500 blocks go as 1024, 1024 and a last one of 452.
    EXPECT_EQ(transferSizes(memory, false), (std::vector<size_t>{1024 * size, 1024 * size, 452 * size}));
    ASSERT_EQ(backup.FSnapshots.size(), 3u);
    // The second snapshot is taken after two full requests: 2 * 1024 = 2048 of 2500 blocks.
    EXPECT_EQ(backup.FSnapshots[1].progress, 2048.0f / 2500.0f);
    EXPECT_EQ(backup.FSnapshots[1].currentSector, 2048u);
    EXPECT_EQ(backup.FSnapshots[2].ioByteCount, 2500u * size);
    EXPECT_EQ(backup.FSnapshots[2].result, ErrorCodes::resOK);
    // Even the last snapshot still says osRunning: with this harness, copying the final block does
    // not itself move the state on to completed.
    EXPECT_EQ(backup.FSnapshots[2].state, osRunning);
    const std::string copied = readFile(image());
    EXPECT_EQ(copied.size(), 2500u * size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of pattern; at 4096
    // bytes a block the image is about 10 MB.
    EXPECT_TRUE(copied == device);
    // The image stands alone: the temporary it was built in must not remain after a successful
    // run.
    EXPECT_EQ(folderEntries(FDir.path()), std::vector<std::string>{"disk.img"});
    Translation::VariableSet variables;
    backup.exportVariables(variables);
    EXPECT_EQ(variables.find("OperationFileName"), image());
    EXPECT_EQ(variables.find("OperationBlockCount"), "2500");

    // With the device zeroed, the comparison at the end can only hold if the restore wrote every
    // block back.
    std::fill(memory.FData.begin(), memory.FData.end(), uint8_t{0});
    memory.FEvents.clear();
    RepairRun<OperationRestore> restore(size, 2500);
    restore.fileName = image();
    ASSERT_EQ(restore.run(1000), ErrorCodes::resOK);
    EXPECT_EQ(transferSizes(memory, true), (std::vector<size_t>{1024 * size, 1024 * size, 452 * size}));
    EXPECT_EQ(restore.FSnapshots.back().result, ErrorCodes::resOK);
    EXPECT_EQ(restore.FSnapshots.back().progress, 1.0f);
    EXPECT_TRUE(std::string(memory.FData.begin(), memory.FData.end()) == device);
}

TEST_P(BackupRestoreTest, AnImageOfAnotherSizeIsRefusedBeforeAnyWrite)
{
    const uint32_t size = blockSize();
    writeFile(image(), patternBytes(2500 * size, 5));
    // One block larger than the image, so the buffer covers even the largest of the cases and the
    // block count handed to the restore is what decides.
    RecordingDeviceIo memory(2501 * size);
    Platform::ScopedDeviceIo seam(memory);
    const struct
    {
        uint64_t blocks;
        // The image always has 2500 blocks. A device of 2499 cannot hold it, which is out of
        // space; one of 2501 would run out of image, which is end of file; only an equal count is
        // accepted.
        ErrorCodes::EResult result;
    } cases[] = {{2499, ErrorCodes::resOutOfSpace}, {2501, ErrorCodes::resEndOfFile}, {2500, ErrorCodes::resOK}};
    for (const auto& c : cases)
    {
        RepairRun<OperationRestore> restore(size, c.blocks);
        restore.fileName = image();
        EXPECT_EQ(restore.begin(nullptr), c.result) << c.blocks << " blocks";
        // Called after a refused begin() too, so end() has to cope with a restore that never
        // started.
        restore.end();
    }
    // Even the accepted case moves nothing, as begin() only checks and the copying is left to the
    // ticks.
    EXPECT_TRUE(memory.transfers().empty());
}

// Requests are counted in blocks, not bytes: 1024 blocks are 512 KiB at the first size and 4 MiB
// at the second.
INSTANTIATE_TEST_SUITE_P(BlockSizes, BackupRestoreTest, ::testing::Values(512u, 4096u));

class ImageFileTest : public ::testing::Test
{
protected:
    std::string image() const { return FDir.file("disk.img"); }
    TestSupport::TempDir FDir;
};

TEST_F(ImageFileTest, MissingFolderMissingImageAndNoImageNameAreToldApart)
{
    RepairRun<OperationBackup> backup(512, 16);
    backup.fileName = FDir.file("gone/disk.img");
    EXPECT_EQ(backup.begin(nullptr), ErrorCodes::resDirectoryNotFound);
    backup.end();
    RepairRun<OperationRestore> restore(512, 16);
    restore.fileName = FDir.file("gone/disk.img");
    EXPECT_EQ(restore.begin(nullptr), ErrorCodes::resDirectoryNotFound);
    restore.end();
    // The same restore is begun again after end() with another name, so nothing of the earlier
    // refusal may stick to it. Here the folder exists and just the image is missing, which gives a
    // different result.
    restore.fileName = image();
    EXPECT_EQ(restore.begin(nullptr), ErrorCodes::resNotFound);
    restore.end();
    // The refused backup must not have created the missing folder or left a temporary.
    EXPECT_TRUE(folderEntries(FDir.path()).empty());

    // No name, or a folder's: nothing to read or to replace.
    for (const std::string& name : {std::string(), FDir.path()})
    {
        backup.fileName = restore.fileName = name;
        EXPECT_EQ(backup.begin(nullptr), ErrorCodes::resInvalidParameter) << name;
        backup.end();
        EXPECT_EQ(restore.begin(nullptr), ErrorCodes::resInvalidParameter) << name;
        restore.end();
    }
    EXPECT_TRUE(folderEntries(FDir.path()).empty());
}

// Nothing writes into the FIFO: an image opened blocking would hang here
// until the test's time ran out. Only an earlier image may stand where the
// backup puts its own, so the FIFO stays as it was.
TEST_F(ImageFileTest, AFifoAtTheImagePathIsRefusedAtOnce)
{
    TestSupport::GuardedFifo fifo(image());
    ASSERT_TRUE(fifo.made());
    RecordingDeviceIo memory(16 * 512);
    Platform::ScopedDeviceIo seam(memory);
    RepairRun<OperationBackup> backup(512, 16);
    backup.fileName = image();
    EXPECT_EQ(backup.run(1000), ErrorCodes::resInvalidParameter);
    RepairRun<OperationRestore> restore(512, 16);
    restore.fileName = image();
    EXPECT_EQ(restore.run(1000), ErrorCodes::resInvalidParameter);
    EXPECT_FALSE(fifo.freedAStuckReader());
    EXPECT_TRUE(memory.transfers().empty());
    struct stat info{};
    // lstat reads the type without opening the path, so this check cannot block on the FIFO, and
    // it would show a symbolic link put in its place.
    ASSERT_EQ(::lstat(image().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folderEntries(FDir.path()), std::vector<std::string>{"disk.img"});
}

// An image holds whatever the disk held: only the one who made it may read
// it, from its first byte on (the temporary too), whatever the umask lets
// through. Made as root for a user of sudo, it is that user's.
TEST_F(ImageFileTest, TheImageIsItsMakersAloneFromItsFirstByte)
{
    struct Case
    {
        const char* name;
        // SUDO_UID and SUDO_GID; null for a run not made through sudo.
        const char* sudoUser;
        bool replacesAnImage;
    };
    const Case cases[] = {
        {"new image", nullptr, false},
        {"over a readable image", nullptr, true},
        {"for a user of sudo", "65534", false},
        {"for a user of sudo, over root's image", "65534", true},
    };
    struct OpenMask
    {
        // The mask is cleared when the member is initialised, and umask returns the former one to
        // be restored here, also when an ASSERT or the skip leaves the test early. With a mask of
        // 0, the modes checked below are those the backup asked for, with nothing taken away by
        // the process.
        ~OpenMask() { ::umask(FSaved); }
        mode_t FSaved = ::umask(0);
    } openMask;
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // The skip leaves the whole test, not just this round. The sudo cases come last, so a run
        // without root has already checked the first two.
        if (each.sudoUser && ::geteuid() != 0)
            GTEST_SKIP() << "handing an image to another user needs root";
        TestSupport::ScopedEnvironment pkexec("PKEXEC_UID", nullptr);
        TestSupport::ScopedEnvironment sudoUid("SUDO_UID", each.sudoUser);
        TestSupport::ScopedEnvironment sudoGid("SUDO_GID", each.sudoUser);
        const uid_t owner = each.sudoUser ? 65534 : ::geteuid();
        if (each.replacesAnImage)
        {
            writeFile(image(), "last week");
            // Set explicitly because the mask is 0 here. A backup that took over the mode of the
            // image it replaces would end with 0644 instead of 0600.
            ASSERT_EQ(::chmod(image().c_str(), 0644), 0);
        }
        RecordingDeviceIo memory(2500 * 512);
        Platform::ScopedDeviceIo seam(memory);
        // The temporary as the second request finds it.
        std::vector<struct stat> temporaries;
        // Runs on each transfer. At the read at block 1024, the second request, it looks at
        // whatever lies in the folder besides disk.img. The entry is added before stat fills it,
        // so a failed stat has to take it off again.
        memory.FScript = [&](const RecordingDeviceIo::Event& transfer) -> int64_t {
            if (transfer.event == RecordingDeviceIo::evRead && transfer.offset == 1024 * 512)
                for (const std::string& name : folderEntries(FDir.path()))
                    if (name != "disk.img" && ::stat(FDir.file(name).c_str(), &temporaries.emplace_back()) != 0)
                        temporaries.pop_back();
            return RecordingDeviceIo::passOn;
        };
        RepairRun<OperationBackup> backup(512, 2500);
        backup.fileName = image();
        ASSERT_EQ(backup.run(1000), ErrorCodes::resOK);
        ASSERT_EQ(temporaries.size(), 1u);
        // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits, so
        // none of the latter may be set either.
        EXPECT_EQ(temporaries[0].st_mode & 07777, 0600u) << "the temporary";
        EXPECT_EQ(temporaries[0].st_uid, owner) << "the temporary";
        struct stat info{};
        ASSERT_EQ(::stat(image().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(info.st_uid, owner);
        if (each.sudoUser)
        {
            // The group expected is the user's primary one, or 65534 when the lookup finds none.
            EXPECT_EQ(info.st_gid, Utils::primaryGroup(65534).value_or(65534));
        }
        EXPECT_EQ(info.st_size, 2500 * 512);
        // The next case may need a folder without an image, as the third does after the second
        // replaced one.
        ASSERT_EQ(::unlink(image().c_str()), 0);
    }
}

TEST_F(ImageFileTest, FailedOrCancelledBackupKeepsTheEarlierImageWhole)
{
    const std::string earlier = patternBytes(2500 * 512, 9);
    RecordingDeviceIo memory(2500 * 512);
    Platform::ScopedDeviceIo seam(memory);
    // A read error in the second request; then a backup stopped after its
    // first tick, as a cancel stops it.
    for (const bool cancel : {false, true})
    {
        // Written anew each round, so the second round does not depend on what the first left.
        writeFile(image(), earlier);
        memory.FScript = [cancel](const RecordingDeviceIo::Event& transfer) -> int64_t {
            // Reads from block 1024 on fail, so the first tick succeeds and the second meets the
            // error.
            if (!cancel && transfer.offset >= 1024 * 512)
            {
                errno = EIO;
                return -1;
            }
            return RecordingDeviceIo::passOn;
        };
        RepairRun<OperationBackup> backup(512, 2500);
        backup.fileName = image();
        ASSERT_EQ(backup.begin(nullptr), ErrorCodes::resOK);
        EXPECT_TRUE(backup.tick(1000));
        // The failing run is over at this tick. The other has copied 2048 of 2500 blocks and wants
        // to go on, so the end() below stops it unfinished while its result is still resOK.
        EXPECT_EQ(backup.tick(1000), cancel);
        EXPECT_EQ(backup.getStatus().result, cancel ? ErrorCodes::resOK : ErrorCodes::resIOError);
        EXPECT_EQ(folderEntries(FDir.path()).size(), 2u) << "the new image is written beside the earlier one";
        // The temporary is still there after the failed tick; it is end() that removes it, for the
        // failed and the stopped backup alike.
        backup.end();
        EXPECT_TRUE(readFile(image()) == earlier);
        EXPECT_EQ(folderEntries(FDir.path()), std::vector<std::string>{"disk.img"});
    }
}

TEST_F(ImageFileTest, FullImageFolderIsOutOfSpaceAndKeepsTheEarlierImage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    // 2 MiB in all, of which the earlier image takes 1 MiB. The new one needs 4096 * 512 bytes,
    // again 2 MiB, and has to fit beside the earlier one, so it cannot.
    TestSupport::ScopedTmpfs tmpfs(2u << 20);
    ASSERT_TRUE(tmpfs.mounted());
    const std::string path = tmpfs.path() + "/disk.img";
    const std::string earlier = patternBytes(1u << 20, 4);
    writeFile(path, earlier);
    RecordingDeviceIo memory(4096 * 512);
    Platform::ScopedDeviceIo seam(memory);
    RepairRun<OperationBackup> backup(512, 4096);
    backup.fileName = path;
    EXPECT_EQ(backup.run(1000), ErrorCodes::resOutOfSpace) << "refused before the device is read";
    EXPECT_TRUE(memory.transfers().empty());
    EXPECT_TRUE(readFile(path) == earlier);
    EXPECT_EQ(folderEntries(tmpfs.path()), std::vector<std::string>{"disk.img"});
}

TEST_F(ImageFileTest, AnImageThatShrankSinceBeginEndsTheRestoreAtItsEnd)
{
    writeFile(image(), patternBytes(2500 * 512, 2));
    RecordingDeviceIo memory(2500 * 512);
    Platform::ScopedDeviceIo seam(memory);
    RepairRun<OperationRestore> restore(512, 2500);
    restore.fileName = image();
    ASSERT_EQ(restore.begin(nullptr), ErrorCodes::resOK);
    // Cut after begin() has accepted the size. The first tick still finds its 1024 blocks, but
    // only 1500 - 1024 = 476 are left for the second.
    ASSERT_EQ(::truncate(image().c_str(), 1500 * 512), 0);
    EXPECT_TRUE(restore.tick(1000));
    EXPECT_FALSE(restore.tick(1000));
    EXPECT_EQ(restore.getStatus().result, ErrorCodes::resEndOfFile);
    // The position stays at the end of the last complete request; the 476 blocks still in the
    // image are not counted.
    EXPECT_EQ(restore.getStatus().currentSector, 1024u);
    EXPECT_EQ(transferSizes(memory, true).size(), 1u) << "nothing of the short request is written";
    restore.end();
}

} // namespace
