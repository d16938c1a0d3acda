/*
 * Tests the path-level functions of Files against real entries: existence, directory and file
 * changes, sizes, temporary names and the mount point a path lies on. Most tests fill a TempDir,
 * then walk a table of paths and expected results, naming the row in the failure message. Rows of
 * one table share the directory, so an earlier row or a set-up step may make what a later one
 * needs. The temporary-name tests also rest on process-wide state, the TMPDIR variable and the
 * random sequence, which they set before each call whose name they compare.
 */
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/Random.h"
#include "core/TempFileName.h"
#include "core/VolumePath.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using TestSupport::ScopedEnvironment;

// Makes the file through Files::File without an exclusive claim. A failing ASSERT returns only
// from this helper: the failure is recorded, but the calling test runs on.
void createTestFile(const std::string& path, const std::string& text = "")
{
    Files::File file(path);
    ASSERT_TRUE(file.create(false)) << path;
    ASSERT_EQ(file.write(text.data(), static_cast<uint32_t>(text.size())), text.size());
}


TEST(FileSystem, ExistenceTests)
{
    TestSupport::TempDir dir;
    createTestFile(dir.file("file"));
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    // Link targets are relative, so they are resolved from the folder that holds the link, not
    // from the test's working directory.
    ASSERT_EQ(::symlink("file", dir.file("to-file").c_str()), 0);
    ASSERT_EQ(::symlink("sub", dir.file("to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
    // This link names itself, so following it never ends and the system reports ELOOP.
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);

    // Two errors prove absence and give false twice: ENOENT and ENOTDIR. ELOOP and ENAMETOOLONG
    // (300 characters, where Linux allows 255 for one name) leave the question open and give true
    // twice. /dev/null shows that isFile means "present and not a directory" rather than "a
    // regular file".
    const struct { const char* name; std::string path; bool isFile; bool isDirectory; } cases[] = {
        {"a file", dir.file("file"), true, false},
        {"a directory", dir.path(), false, true},
        {"a directory written with a slash", dir.path() + "/", false, true},
        {"a link to a file", dir.file("to-file"), true, false},
        {"a link to a directory", dir.file("to-sub"), false, true},
        {"a missing entry", dir.file("missing"), false, false},
        {"below a missing directory", dir.file("missing/deeper"), false, false},
        {"a dangling link", dir.file("dangling"), false, false},
        {"the empty path", "", false, false},
        {"through a file (ENOTDIR)", dir.file("file/inside"), false, false},
        // Whatever cannot be examined counts as present, as both.
        {"a link loop (ELOOP)", dir.file("loop"), true, true},
        {"a name too long", dir.file(std::string(300, 'n')), true, true},
        {"a device node", "/dev/null", true, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Files::isFile(c.path), c.isFile) << c.name;
        EXPECT_EQ(Files::isDirectory(c.path), c.isDirectory) << c.name;
    }
}

// The rows run in order in one directory: "a/b/d" is a new leaf below the "a/b" that the first row
// made. Backslashes count as separators and runs of separators as one, so "\w\\x//y" ends up as
// w/x/y. An empty path is a success with nothing to do, and its empty expectDirectory skips the
// second check.
TEST(FileSystem, CreateDirectoriesMakesTheWholeChain)
{
    TestSupport::TempDir dir;
    createTestFile(dir.file("file"));
    const struct { const char* name; std::string path; bool result; std::string expectDirectory; } cases[] = {
        {"three new levels", dir.file("a/b/c"), true, dir.file("a/b/c")},
        {"below an existing one", dir.file("a/b/d"), true, dir.file("a/b/d")},
        {"backslashes and doubled separators", dir.path() + "\\w\\\\x//y", true, dir.file("w/x/y")},
        {"a trailing separator", dir.file("t/u/"), true, dir.file("t/u")},
        {"an existing directory", dir.path(), true, dir.path()},
        {"the empty path", "", true, ""},
        {"a file in the chain", dir.file("file/x"), false, ""},
        {"the file itself", dir.file("file"), false, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Files::createDirectories(c.path), c.result) << c.name;
        if (!c.expectDirectory.empty())
        {
            EXPECT_TRUE(Files::isDirectory(c.expectDirectory)) << c.name;
        }
    }
    EXPECT_TRUE(Files::isFile(dir.file("file"))) << "the file in the way is left alone";
}

// The order carries the test. The directory is made once, refused the second time because it
// exists, and can be removed only after the file inside it is gone. Unlike createDirectories,
// createDirectory makes one level, so a missing parent is a failure.
TEST(FileSystem, SingleStepChanges)
{
    TestSupport::TempDir dir;
    const std::string sub = dir.file("sub");
    EXPECT_TRUE(Files::createDirectory(sub));
    EXPECT_FALSE(Files::createDirectory(sub));
    EXPECT_FALSE(Files::createDirectory(dir.file("missing/sub")));
    createTestFile(dir.file("sub/f"));
    EXPECT_FALSE(Files::removeDirectory(sub)) << "not empty";
    EXPECT_FALSE(Files::deleteFile(sub)) << "a directory is no file";
    EXPECT_TRUE(Files::deleteFile(dir.file("sub/f")));
    EXPECT_FALSE(Files::deleteFile(dir.file("sub/f")));
    EXPECT_TRUE(Files::removeDirectory(sub));
    EXPECT_FALSE(Files::isDirectory(sub));
}

// A size of 0 does not tell an empty file from a directory or a missing entry; callers who care
// must ask separately. Links are followed: the result is the 7 bytes of the target, not the 5 of
// the link's own text "seven".
TEST(FileSystem, FileSizes)
{
    TestSupport::TempDir dir;
    createTestFile(dir.file("seven"), "1234567");
    createTestFile(dir.file("empty"));
    ASSERT_EQ(::symlink("seven", dir.file("link").c_str()), 0);
    const struct { const char* name; std::string path; uint64_t size; } cases[] = {
        {"a file", dir.file("seven"), 7},
        {"an empty file", dir.file("empty"), 0},
        {"a link to a file", dir.file("link"), 7},
        {"a directory", dir.path(), 0},
        {"a missing file", dir.file("missing"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files::fileSize(c.path), c.size) << c.name;
}

TEST(FileSystem, BlockDeviceFileSize)
{
    TestSupport::TempDir dir;
    const std::string image = dir.file("device.img");
    {
        // The inner block ends the File's life before the loop device is set up on the image.
        // Truncating the new file to 2 << 20 stretches it to 2097152 bytes without writing any.
        Files::File file(image);
        ASSERT_TRUE(file.create(false));
        ASSERT_TRUE(file.truncate(2 << 20));
    }
    // Declared after dir and so destroyed before it: the device goes before the folder that holds
    // its image.
    TestSupport::LoopDevice loop(image);
    if (!loop.available())
        GTEST_SKIP() << "loop device test skipped: " << loop.reason();
    // stat reports a size of 0 for a block device, so the right answer shows that the device
    // itself was asked.
    EXPECT_EQ(Files::fileSize(loop.path()), uint64_t(2) << 20);
}

TEST(TempFileName, NamesInTheTemporaryFolder)
{
    TestSupport::TempDir dir;
    // An unset TMPDIR (nullopt) and an empty one are separate rows with the same fallback, /tmp/.
    // However many separators TMPDIR ends with, exactly one stands before the name.
    const struct { const char* name; std::optional<std::string> tmpdir; std::string folder; } cases[] = {
        {"TMPDIR", dir.path(), dir.path() + "/"},
        {"TMPDIR with trailing separators", dir.path() + "//", dir.path() + "/"},
        {"empty TMPDIR", std::string(), "/tmp/"},
        {"no TMPDIR", std::nullopt, "/tmp/"},
    };
    for (const auto& c : cases)
    {
        ScopedEnvironment tmpdir("TMPDIR", c.tmpdir);
        const std::string name = Files::tempFileName("kv%.tmp");
        // rfind with position 0 can match only at the start, so a result of 0 means that the name
        // begins with the folder and "kv".
        EXPECT_EQ(name.rfind(c.folder + "kv", 0), 0u) << c.name << ": " << name;
        EXPECT_TRUE(std::regex_match(name.substr(c.folder.size()), std::regex("kv[0-9]+\\.tmp"))) << c.name << ": " << name;
        EXPECT_FALSE(Files::isFile(name)) << "nothing is created";
    }

    ScopedEnvironment tmpdir("TMPDIR", dir.path());
    // Without a "%" there is no place for the number, and the answer is an empty name.
    EXPECT_EQ(Files::tempFileName("no-percent.tmp"), "");
    EXPECT_EQ(Files::tempFileName(""), "");
    // Only the first "%" is replaced.
    EXPECT_TRUE(std::regex_match(Files::tempFileName("%-%"), std::regex(".*/[0-9]+-%")));
}

// Seeding with the same value repeats the sequence of candidates. After seed 77 the first two
// calls give first and second; with first taken and the seed set again, one call tries first,
// finds the file and moves on to second.
TEST(TempFileName, TakenNamesAreSkipped)
{
    TestSupport::TempDir dir;
    ScopedEnvironment tmpdir("TMPDIR", dir.path());
    Utils::seedRandom(77);
    const std::string first = Files::tempFileName("kv%.tmp");
    const std::string second = Files::tempFileName("kv%.tmp");
    ASSERT_NE(first, second);

    createTestFile(first);
    Utils::seedRandom(77);
    EXPECT_EQ(Files::tempFileName("kv%.tmp"), second);

    // A directory of the first name does not make it taken.
    ASSERT_TRUE(Files::deleteFile(first));
    ASSERT_TRUE(Files::createDirectory(first));
    Utils::seedRandom(77);
    EXPECT_EQ(Files::tempFileName("kv%.tmp"), first);
}

// A path that cannot be examined counts as present, so every candidate looks taken. The bound on
// the tries is what ends the search, with an empty name and a log line.
TEST(TempFileName, GivesUpWhenTheFolderCannotBeExamined)
{
    TestSupport::TempDir dir;
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    const struct { const char* name; std::string tmpdir; std::string nameTemplate; } cases[] = {
        {"a link loop (ELOOP)", dir.file("loop"), "kv%.tmp"},
        {"a name too long (ENAMETOOLONG)", dir.path(), std::string(300, 'k') + "%"},
    };
    for (const auto& c : cases)
    {
        ScopedEnvironment tmpdir("TMPDIR", c.tmpdir);
        // Must exist before the call, so that the line logged during it is captured.
        TestSupport::ScopedLogCapture log;
        EXPECT_EQ(Files::tempFileName(c.nameTemplate), "") << c.name;
        EXPECT_TRUE(log.contains("no free temporary name after 1000 tries")) << c.name;
    }
}

TEST(VolumePath, LongestMountPointHoldingThePath)
{
    TestSupport::TempDir dir;
    // The expected values rely on a machine with proc mounted at /proc. A mount point has to match
    // whole path components: "/procedure-..." begins with the characters of "/proc" but belongs to
    // "/".
    const struct { const char* name; std::string path; std::string expected; } cases[] = {
        {"the root", "/", "/"},
        {"a mount point itself", "/proc", "/proc"},
        {"below a mount point", "/proc/self/status", "/proc"},
        {"backslashes", "\\proc\\self", "/proc"},
        {"a name that only begins like a mount point", "/procedure-that-does-not-exist", "/"},
        {"a missing path below a mount point", "/proc/no/such/thing", "/proc"},
        {"a link into another mount", dir.file("to-proc"), "/proc"},
        {"the empty path", "", ""},
    };
    // The table above only holds the link's path as text, so the link may be made this late, but
    // it has to be there before the loop looks it up.
    ASSERT_EQ(::symlink("/proc/self", dir.file("to-proc").c_str()), 0);
    for (const auto& c : cases)
        EXPECT_EQ(Files::volumePath(c.path), c.expected) << c.name;

    // A relative path is taken from the current directory.
    EXPECT_EQ(Files::volumePath("relative/name"), Files::volumePath(std::filesystem::current_path().string()));
}

TEST(VolumePath, ReadsTheMountTableItIsGiven)
{
    // A table of a machine of our own: mount points in a temporary folder,
    // one with a blank in its name, a bind mount of a folder, a broken line.
    TestSupport::TempDir dir;
    // Links in the looked-up path are resolved before it is compared, so the table has to name the
    // folder by its resolved path too, in case the temporary folder is itself reached through a
    // link.
    const std::string root = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directories(root + "/mnt/data/deep");
    std::filesystem::create_directories(root + "/mnt/usb stick/files");
    const std::string table = dir.file("mountinfo");
    // The table has the layout of /proc/self/mountinfo, where the fifth field is the mount point
    // and a blank in it is written as octal \040. The unnamed stream is closed at the end of this
    // statement, so the text is in the file before it is read.
    std::ofstream(table) << "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         << "21 20 8:2 / " << root << "/mnt/data/ rw - ext4 /dev/sda2 rw\n"
                         << "22 20 8:3 / " << root << "/mnt/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                         << "23 20 8:2 /deep " << root << "/mnt/usb\\040stick/files rw - ext4 /dev/sda2 rw\n"
                         << "broken line\n";
    // The longest match wins: "usb stick/files/y" lies below "/", "usb stick" and "usb
    // stick/files", and the last is the answer. The data mount is listed with a trailing slash but
    // returned without it.
    const struct
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {root + "/mnt/data/deep/file", root + "/mnt/data"},
        {root + "/mnt/data", root + "/mnt/data"},
        {root + "/mnt/usb stick/x", root + "/mnt/usb stick"},
        {root + "/mnt/usb stick/files/y", root + "/mnt/usb stick/files"},
        {root + "/mnt", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files::volumePath(c.path, table), c.expected) << c.path;
    // A table that cannot be opened gives an empty answer, not "/".
    EXPECT_EQ(Files::volumePath(root, dir.file("no-table")), "");
}

} // namespace
