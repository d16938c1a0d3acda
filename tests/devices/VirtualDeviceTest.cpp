/*
 * Exercises read-only block devices laid over a byte range of a file, and the manager that adds,
 * finds and removes them by file name. The fixture writes a file whose bytes follow from their
 * offsets, so what a reader returns can be checked against pread or the formula itself. A reader
 * is made from its device and handed back to the manager before that device is removed. Checksums
 * taken before and after a test show whether an image changed. A derived fixture adds a
 * partitioned image with a real file system.
 */
#include "core/BlockIO.h"
#include "devices/Linux/DeviceManagerImpl.h"
#include "devices/VirtualDevice.h"
#include "platform/SysRoot.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace Devices;
using Devices::Linux::DeviceManagerImpl;
using TestSupport::TempDir;

namespace
{

constexpr uint64_t MiB = 1024 * 1024;

// The division keeps blocks apart: offset * 7 alone repeats every 256 bytes, so each 512-byte
// block would look the same. With it, byte 0 is 3 and byte 512 is 5, since 512 * 7 is a multiple
// of 256 and 512 / 251 adds 2.
uint8_t patternByte(uint64_t offset)
{
    return static_cast<uint8_t>(offset * 7 + offset / 251 + 3);
}

void writePattern(const std::string& path, uint64_t bytes)
{
    std::vector<char> data(bytes);
    for (uint64_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(patternByte(i));
    // The file is truncated and rewritten in place, so a device that already holds it open sees
    // the new bytes. The temporary stream closes at the end of the statement, which flushes the
    // data before the function returns.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
}

// What the file holds at the range, by pread; short when the file ends first.
std::vector<uint8_t> preadBytes(const std::string& path, uint64_t offset, size_t count)
{
    std::vector<uint8_t> bytes(count);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? ::pread(fd, bytes.data(), count, static_cast<off_t>(offset)) : -1;
    if (fd >= 0)
        ::close(fd);
    // A failed open and a failed read both end here as an empty vector.
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

std::string checksum(const std::string& path)
{
    int status = 0;
    return TestSupport::runForOutput("sha256sum " + TestSupport::shellQuoted(path), status);
}

// A manager with no disks of its own (an empty fake sysfs) and a pattern file.
class VirtualDevices : public ::testing::Test
{
protected:
    VirtualDevices() : FManager(Platform::SysRoot(FDir.path()))
    {
        FPattern = FDir.file("pattern.img");
        writePattern(FPattern, MiB);
        FSum = checksum(FPattern);
    }
    // Runs after TearDown but before the members are destroyed, so the file is still there to be
    // summed. It has to be EXPECT, as ASSERT returns from the function and cannot be used in a
    // destructor.
    ~VirtualDevices() override { EXPECT_EQ(checksum(FPattern), FSum) << "the image changed"; }

    // The lookup compares the name as given, so it must already have the spelling the manager
    // stores; a backslashed path would be added but not found. A failed add gives null, which
    // callers must assert on before using the device.
    VirtualDevice* addAndGet(const std::string& name, uint64_t begin, uint64_t end, uint32_t blockSize)
    {
        EXPECT_EQ(FManager.addVirtualDevice(name.c_str(), begin, end, blockSize), ErrorCodes::resOK) << name;
        return FManager.findVirtualDevice(name.c_str());
    }

    std::vector<std::string> fileNames() const
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < FManager.getVirtualDeviceCount(); ++i)
            names.push_back(FManager.getVirtualDevice(i)->getFileName());
        return names;
    }

    // Must stay the first member: FManager's initialiser takes its path, and members are destroyed
    // in reverse, so the directory outlives the manager.
    TempDir FDir;
    DeviceManagerImpl FManager;
    std::string FPattern;
    std::string FSum;
};

// Offsets are in bytes from the start of the file, and an end equal to begin means a window up to
// the file's end. blockCount is the expected result, where a partly filled last block counts as a
// whole one.
struct WindowCase
{
    const char* what;
    uint64_t begin;
    uint64_t end;
    uint32_t blockSize;
    uint64_t blockCount;
    bool lastBlockReadable; // false: the block lies past the file's end
};

TEST_F(VirtualDevices, WindowsReadTheFileBytesAndNothingOutside)
{
    // The third window is 3 * 4096 + 5 = 12293 bytes, so three full blocks and a fourth with 5
    // bytes. The last is 6000 bytes, which needs 12 blocks of 512; its block 11 starts at MiB -
    // 1000 + 5632 = MiB + 4632, where the file has nothing to read.
    const WindowCase cases[] = {
        {"whole file", 0, 0, 512, 2048, true},
        {"1000-byte window", 4096, 5096, 512, 2, true},
        {"odd begin, 4096-byte blocks", 1001, 1001 + 3 * 4096 + 5, 4096, 4, true},
        {"window up to the file's end", 777, 777, 4096, (MiB - 777 + 4095) / 4096, true},
        {"window past the file's end", MiB - 1000, MiB + 5000, 512, 12, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = FPattern;
        VirtualDevice* device = addAndGet(name, c.begin, c.end, c.blockSize);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->isReady());
        EXPECT_EQ(device->getBlockCount(), c.blockCount);
        Utils::BlockReader* reader = nullptr;
        ASSERT_EQ(device->createBlockReader(&reader), ErrorCodes::resOK);
        EXPECT_EQ(reader->blockCount(), device->getBlockCount());
        EXPECT_EQ(reader->blockSize(), c.blockSize);

        // The case's own end will not do: where it equals begin, the subtraction below would wrap
        // round.
        const uint64_t end = device->getEndOffset();
        for (const uint64_t block : {uint64_t(0), c.blockCount - 1})
        {
            // The filler is neither zero nor left to chance, so a reader that does not clear the
            // bytes after the window's end fails the comparison.
            std::vector<uint8_t> got(c.blockSize, 0xEE);
            const ErrorCodes::EResult result = reader->read(block, 1, got.data());
            const uint64_t at = c.begin + block * c.blockSize;
            // For the 1000-byte window, block 1 starts at 4096 + 512 = 4608, so 5096 - 4608 = 488
            // bytes come from the file and 24 are padding.
            const uint64_t inWindow = std::min<uint64_t>(c.blockSize, end - at);
            std::vector<uint8_t> expected = preadBytes(FPattern, at, inWindow);
            if (block > 0 && !c.lastBlockReadable)
            {
                EXPECT_NE(result, ErrorCodes::resOK) << "a block past the file read as success";
                continue;
            }
            ASSERT_EQ(result, ErrorCodes::resOK) << "block " << block;
            ASSERT_EQ(expected.size(), inWindow);
            expected.resize(c.blockSize, 0); // the window's end reads as zeros
            EXPECT_EQ(got, expected) << "block " << block;
        }
        std::vector<uint8_t> spare(c.blockSize);
        EXPECT_EQ(reader->read(c.blockCount, 1, spare.data()), ErrorCodes::resOutOfBounds);
        // This read starts inside the window and ends outside. It must be refused as a whole
        // before data is copied, as spare has room for one block only.
        EXPECT_EQ(reader->read(c.blockCount - 1, 2, spare.data()), ErrorCodes::resOutOfBounds);
        FManager.releaseBlockReader(reader);
        // The next case adds the same name, which would be refused as a duplicate if this device
        // were still listed.
        ASSERT_EQ(FManager.removeVirtualDevice(name.c_str()), ErrorCodes::resOK);
    }
}

// The window holds 512 + 488 bytes, so block 1 begins at file offset 100 + 512 = 612 and its last
// 24 bytes lie outside. The file itself goes on there with pattern bytes, so zeros prove that the
// window, not the file, sets the limit.
TEST_F(VirtualDevices, ThousandByteWindowEndsInZeros)
{
    VirtualDevice* device = addAndGet(FPattern, 100, 1100, 512);
    ASSERT_NE(device, nullptr);
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(device->createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> block(512);
    ASSERT_EQ(reader->read(1, 1, block.data()), ErrorCodes::resOK);
    const std::vector<uint8_t> fileBytes = preadBytes(FPattern, 612, 488);
    EXPECT_TRUE(std::equal(fileBytes.begin(), fileBytes.end(), block.begin()));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 488, block.end()), std::vector<uint8_t>(24, 0));
    FManager.releaseBlockReader(reader);
}

TEST_F(VirtualDevices, DeviceIsAReadOnlyWindowNamedByItsFile)
{
    // The doubled slash must not survive in the stored name; the names checked below have a single
    // one.
    const std::string written = FDir.path() + "//pattern.img";
    ASSERT_EQ(FManager.addVirtualDevice(written.c_str(), 0, 4096, 512), ErrorCodes::resOK);
    VirtualDevice* device = FManager.getVirtualDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getDeviceManager(), &FManager);
    EXPECT_EQ(device->getDeviceClass(), dcVirtual);
    EXPECT_STREQ(device->getFileName(), FPattern.c_str());
    EXPECT_STREQ(device->getIdentifier(), FPattern.c_str());
    EXPECT_STREQ(device->getUniquePath(), FPattern.c_str());
    EXPECT_STREQ(device->getPropertyIdentifier(), FPattern.c_str());
    EXPECT_TRUE(device->isReadOnly());
    EXPECT_TRUE(device->hasReadAccess());
    EXPECT_FALSE(device->hasWriteAccess());
    EXPECT_FALSE(device->isHardwareDevice());
    EXPECT_EQ(device->getOptimalBlockCount(), 512u);
    EXPECT_EQ(device->getBeginOffset(), 0u);
    EXPECT_EQ(device->getEndOffset(), 4096u);

    Utils::BlockWriter* writer = nullptr;
    EXPECT_EQ(device->createBlockWriter(&writer), ErrorCodes::resAccessDenied);
    EXPECT_EQ(writer, nullptr);

    std::string backslashed = FPattern;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // Backslashes are taken as slashes here, unlike in the manager's lookup. Case still matters,
    // and a path below the file does not count as contained.
    EXPECT_TRUE(device->containsPath(backslashed.c_str()));
    EXPECT_TRUE(device->containsPath(FPattern.c_str()));
    EXPECT_FALSE(device->containsPath((FDir.path() + "/PATTERN.img").c_str()));
    EXPECT_FALSE(device->containsPath((FDir.path() + "/pattern.img/x").c_str()));
    EXPECT_FALSE(device->containsPath(nullptr));
    device->refresh();
    EXPECT_EQ(device->getBlockCount(), 8u);
}

TEST_F(VirtualDevices, ManagerKeysDevicesByTheirNormalisedName)
{
    std::string backslashed = FPattern;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const std::string upper = FDir.path() + "/PATTERN.img";
    const std::string other = FDir.file("other.img");
    writePattern(other, 4096);

    EXPECT_EQ(FManager.removeVirtualDevice(FPattern.c_str()), ErrorCodes::resNotFound) << "empty list";
    ASSERT_EQ(FManager.addVirtualDevice(FPattern.c_str(), 0, 0, 512), ErrorCodes::resOK);
    // Both spellings normalise to one name, so this is a duplicate and the list stays as it was.
    EXPECT_EQ(FManager.addVirtualDevice(backslashed.c_str(), 0, 0, 512), ErrorCodes::resInvalidParameter);
    ASSERT_EQ(FManager.addVirtualDevice(upper.c_str(), 0, 0, 512), ErrorCodes::resOK) << "another case, another name";
    ASSERT_EQ(FManager.addVirtualDevice(other.c_str(), 0, 0, 512), ErrorCodes::resOK);
    EXPECT_EQ(fileNames(), (std::vector<std::string>{FPattern, upper, other}));
    EXPECT_FALSE(FManager.findVirtualDevice(upper.c_str())->isReady()) << "no such file";

    EXPECT_EQ(FManager.findVirtualDevice(backslashed.c_str()), nullptr) << "lookups take the stored spelling";
    EXPECT_EQ(FManager.findVirtualDevice((FPattern + "x").c_str()), nullptr);
    EXPECT_EQ(FManager.findVirtualDevice(nullptr), nullptr);
    // Three devices have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(FManager.getVirtualDevice(3), nullptr);

    // The devices and pointers to them outlive rescans.
    VirtualDevice* kept = FManager.findVirtualDevice(other.c_str());
    ASSERT_EQ(FManager.rescanDevices(), ErrorCodes::resOK);
    ASSERT_EQ(FManager.rescanDevices(), ErrorCodes::resOK);
    EXPECT_EQ(FManager.findVirtualDevice(other.c_str()), kept);
    EXPECT_EQ(fileNames(), (std::vector<std::string>{FPattern, upper, other}));

    EXPECT_EQ(FManager.removeVirtualDevice((FDir.path() + "/unknown.img").c_str()), ErrorCodes::resNotFound);
    EXPECT_EQ(FManager.removeVirtualDevice(nullptr), ErrorCodes::resNotFound);
    // Removal normalises its argument as adding does, so this takes out FPattern although a lookup
    // with the same string found nothing.
    EXPECT_EQ(FManager.removeVirtualDevice(backslashed.c_str()), ErrorCodes::resOK);
    EXPECT_EQ(fileNames(), (std::vector<std::string>{upper, other}));
    // Taking out an earlier entry must not move or recreate the devices behind it, or pointers
    // held by callers would go stale.
    EXPECT_EQ(FManager.findVirtualDevice(other.c_str()), kept);
    EXPECT_EQ(FManager.removeVirtualDevice(FPattern.c_str()), ErrorCodes::resNotFound) << "already gone";
}

struct RefusalCase
{
    const char* what;
    bool nullName;
    uint64_t begin;
    uint64_t end;
    uint32_t blockSize;
    const char* logged;
};

TEST_F(VirtualDevices, RefusesWindowsThatCannotBeRead)
{
    // In the third case begin equals end, so the end becomes the file's size, 1048576. Only then
    // does it turn out to lie below begin, 2 * MiB = 2097152, which is why the message shows
    // numbers the caller did not pass.
    const RefusalCase cases[] = {
        {"block size 0", false, 0, 4096, 0, "Block size 0"},
        {"end below begin", false, 8192, 4096, 512, "ends at 4096 before it begins at 8192"},
        {"begin past the file's end, to its end", false, 2 * MiB, 2 * MiB, 512,
         "ends at 1048576 before it begins at 2097152"},
        {"null name", true, 0, 0, 512, "No file name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the single line expected below belongs to this call alone.
        TestSupport::ScopedLogCapture log;
        EXPECT_EQ(FManager.addVirtualDevice(c.nullName ? nullptr : FPattern.c_str(), c.begin, c.end, c.blockSize),
                  ErrorCodes::resInvalidParameter);
        EXPECT_EQ(FManager.getVirtualDeviceCount(), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, Log::levError);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines()[0].message;
        EXPECT_EQ(log.contains(FPattern), !c.nullName) << log.lines()[0].message;
    }
}

TEST_F(VirtualDevices, FilesThatDoNotOpenGiveDevicesThatAreNotReady)
{
    const std::string folder = FDir.file("folder");
    std::filesystem::create_directories(folder);
    for (const std::string& name : {FDir.file("missing.img"), folder, std::string()})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(FManager.addVirtualDevice(name.c_str(), 0, 0, 512), ErrorCodes::resOK);
        VirtualDevice* device = FManager.findVirtualDevice(name.c_str());
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->isReady());
        EXPECT_EQ(device->getBlockCount(), 0u);
        EXPECT_EQ(device->getEndOffset(), 0u);
        // A marker that is compared but not dereferenced. Starting from null could not tell a
        // pointer left alone from one that was set to null.
        auto* untouched = reinterpret_cast<Utils::BlockReader*>(0x1234);
        Utils::BlockReader* reader = untouched;
        EXPECT_EQ(device->createBlockReader(&reader), ErrorCodes::resNotReady);
        EXPECT_EQ(reader, untouched);
        EXPECT_EQ(FManager.removeVirtualDevice(name.c_str()), ErrorCodes::resOK);
    }
}

// Root can read a file whatever its mode, so the device has to be made under another uid. That
// happens in a child process, because giving up root for good would spoil the tests that run
// afterwards.
TEST_F(VirtualDevices, FileUnreadableForTheUserGivesADeviceThatIsNotReady)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "trying the file as uid 65534 needs root";
    }
    const std::string secret = FDir.file("secret.img");
    writePattern(secret, 4096);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    // The other uid must be able to pass through the directory, so that it is the file's own mode
    // that refuses it.
    ASSERT_EQ(::chmod(FDir.path().c_str(), 0755), 0);
    const pid_t child = ::fork();
    // Each path through this branch ends in _exit. Returning instead would leave a second process
    // running the fixture's teardown and the remaining tests.
    if (child == 0)
    {
        const uid_t nobody = 65534;
        // Groups go before the user: once the uid is no longer root, the process may not change
        // them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(3);
        DeviceManagerImpl manager(Platform::SysRoot(FDir.path()));
        if (manager.addVirtualDevice(secret.c_str(), 0, 0, 512) != ErrorCodes::resOK)
            ::_exit(1);
        VirtualDevice* device = manager.getVirtualDevice(0);
        Utils::BlockReader* reader = nullptr;
        const bool refused = !device->isReady() && device->getBlockCount() == 0 &&
                             device->createBlockReader(&reader) == ErrorCodes::resNotReady && reader == nullptr;
        ::_exit(refused ? 0 : 2);
    }
    int status = 0;
    // A failed fork gives -1 and skips the branch above. It must be caught before waitpid, where
    // -1 would mean any child.
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused, 2: ready or a reader made, 3: could not drop root";
}

TEST_F(VirtualDevices, DeviceHoldsItsFileAsItWasAdded)
{
    const std::string image = FDir.file("held.img");
    writePattern(image, 4096);
    VirtualDevice* whole = addAndGet(image, 0, 0, 512);
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(std::filesystem::remove(image));
    // Deleted: still read through the open file.
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(whole->createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> block(512);
    // 4096 bytes make 8 blocks, so 7 is the last one.
    ASSERT_EQ(reader->read(7, 1, block.data()), ErrorCodes::resOK);
    EXPECT_EQ(block[0], patternByte(7 * 512));
    FManager.releaseBlockReader(reader);
    ASSERT_EQ(FManager.removeVirtualDevice(image.c_str()), ErrorCodes::resOK);

    // Grown: the window keeps its size, and so do readers made later. An empty
    // file at offset 0 is the case a reader could mistake for "to the end".
    for (const uint64_t startSize : {uint64_t(4096), uint64_t(0)})
    {
        SCOPED_TRACE(startSize);
        writePattern(image, startSize);
        VirtualDevice* device = addAndGet(image, 0, 0, 512);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getBlockCount(), startSize / 512);
        // Same file, now longer than when the device was added; the window must still be the 8 or
        // 0 blocks measured then.
        writePattern(image, 8192);
        ASSERT_EQ(device->createBlockReader(&reader), ErrorCodes::resOK);
        EXPECT_EQ(device->getBlockCount(), startSize / 512);
        EXPECT_EQ(reader->blockCount(), device->getBlockCount());
        // The first block past the window, 8 or 0. The file has data there by now, so only the
        // reader's own limit can refuse the read.
        EXPECT_EQ(reader->read(startSize / 512, 1, block.data()), ErrorCodes::resOutOfBounds);
        FManager.releaseBlockReader(reader);
        ASSERT_EQ(FManager.removeVirtualDevice(image.c_str()), ErrorCodes::resOK);
    }
}

// A sparse image with a DOS table and a FAT file system in its first partition.
class FatImage : public VirtualDevices
{
protected:
    void SetUp() override
    {
        if (!TestSupport::haveProgram("sfdisk") || !TestSupport::haveProgram("mkfs.fat"))
        {
            GTEST_SKIP() << "sfdisk and mkfs.fat are needed to build the image";
        }
        FImage = FDir.file("fat.img");
        TestSupport::makeImage(FImage, 16 * MiB);
        // Start and size count 512-byte sectors, so the partition runs from 1 MiB for 10 MiB.
        // mkfs.fat takes its offset in sectors too but its size in 1024-byte blocks, hence 10240
        // for the same 20480 sectors. The two calls must agree, or the file system would not fill
        // the partition.
        ASSERT_TRUE(TestSupport::partitionImage(FImage, "label: dos\nstart=2048, size=20480, type=c\n"));
        ASSERT_EQ(TestSupport::runQuietly("mkfs.fat -F 16 --offset 2048 " + TestSupport::shellQuoted(FImage) +
                                          " 10240"),
                  0);
        // Taken once the image is complete, so building it does not count as a change.
        FImageSum = checksum(FImage);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped, and then there is no image to sum.
        if (!FImage.empty())
        {
            EXPECT_EQ(checksum(FImage), FImageSum) << "the image changed";
        }
    }

    static void expectBootSector(VirtualDevice& device, DeviceManager& manager)
    {
        Utils::BlockReader* reader = nullptr;
        ASSERT_EQ(device.createBlockReader(&reader), ErrorCodes::resOK);
        std::vector<uint8_t> sector(512);
        EXPECT_EQ(reader->read(0, 1, sector.data()), ErrorCodes::resOK);
        EXPECT_EQ(sector[510], 0x55);
        EXPECT_EQ(sector[511], 0xAA);
        // The two signature bytes also end a sector with a DOS partition table, so only this text
        // shows that the window starts at the partition and not at the start of the image.
        EXPECT_EQ(std::memcmp(sector.data() + 54, "FAT16", 5), 0) << "the file system's own boot sector";
        manager.releaseBlockReader(reader);
    }

    std::string FImage;
    std::string FImageSum;
};

TEST_F(FatImage, WindowOverThePartitionReadsItsBootSector)
{
    // Bytes 1048576 to 11534336, exactly the 20480 sectors given to sfdisk.
    VirtualDevice* device = addAndGet(FImage, 2048 * 512, (2048 + 20480) * 512, 512);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getBlockCount(), 20480u);
    expectBootSector(*device, FManager);
}

TEST_F(FatImage, WindowOverALoopDeviceNodeHasTheDevicesSize)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "attaching a loop device needs root";
    }
    TestSupport::LoopDevice loop(FImage);
    if (!loop.available())
    {
        GTEST_SKIP() << loop.reason();
    }
    VirtualDevice* device = addAndGet(loop.path(), 0, 0, 512);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isReady());
    // A block device node has a file size of 0 in stat, so the count of 32768 blocks has to come
    // from the device itself.
    EXPECT_EQ(device->getBlockCount(), 16 * MiB / 512);
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(device->createBlockReader(&reader), ErrorCodes::resOK);
    std::vector<uint8_t> sector(512);
    ASSERT_EQ(reader->read(0, 1, sector.data()), ErrorCodes::resOK);
    EXPECT_EQ(sector, preadBytes(FImage, 0, 512)) << "the partition table's sector";
    ASSERT_EQ(reader->read(2048, 1, sector.data()), ErrorCodes::resOK);
    EXPECT_EQ(sector, preadBytes(FImage, 2048 * 512, 512));
    FManager.releaseBlockReader(reader);
    // An open node keeps a loop device in use, so the virtual device has to go before loop leaves
    // its scope.
    ASSERT_EQ(FManager.removeVirtualDevice(loop.path().c_str()), ErrorCodes::resOK);
}

} // namespace
