/*
 * Builds small trees in temporary directories and checks what a one-level walk and a recursive
 * listing report about them. The helpers make the entries, and walk() turns one pass of the
 * iterator into a vector of Seen, so a single comparison covers order, kinds and sizes together.
 * An iterator stands on its first entry once constructed, and an empty name marks the end, also
 * for a path that cannot be walked. The listing tests compare only names relative to the root.
 */
#include "core/DirectoryIterator.h"
#include "core/DirectoryListing.h"
#include "core/File.h"

#include "tests/support/AsNobody.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UserTempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

void makeFile(const std::string& path, const std::string& text = "")
{
    // The ASSERT macros return from this helper only, so the calling test runs on after a failure
    // here.
    Files::File file(path);
    ASSERT_TRUE(file.create(false)) << path;
    ASSERT_EQ(file.write(text.data(), static_cast<uint32_t>(text.size())), text.size());
}

void makeDirectory(const std::string& path)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

struct Seen
{
    std::string name;
    bool isDirectory;
    bool isReparsePoint;
    uint64_t size;
    bool operator==(const Seen&) const = default;
};

// Found by GoogleTest when a comparison fails, so a mismatch prints entries such as "to-sub dir
// link 0" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << seen.name << (seen.isDirectory ? " dir" : " file") << (seen.isReparsePoint ? " link" : "") << " "
               << seen.size;
}

std::vector<Seen> walk(const std::string& directory)
{
    std::vector<Seen> seen;
    for (Files::DirectoryIterator entry(directory); !entry.name().empty(); entry.next())
    {
        // Everything that is not a directory counts as a file, so a link to a file and a dangling
        // link are files too. This holds only while the iterator stands on an entry.
        EXPECT_EQ(entry.isFile(), !entry.isDirectory()) << entry.name();
        // Directories and links have sizes of their own kind; only files' sizes are compared.
        seen.push_back({entry.name(), entry.isDirectory(), entry.isReparsePoint(),
                        entry.isDirectory() || entry.isReparsePoint() ? 0 : entry.size()});
    }
    return seen;
}

TEST(DirectoryIterator, EntriesInByteOrder)
{
    TestSupport::TempDir dir;
    makeFile(dir.file("b.txt"), "12345");
    makeFile(dir.file("B.txt"), "1");
    makeFile(dir.file("a"), "");
    makeFile(dir.file("\xC3\xA9t\xC3\xA9"), "12"); // bytes above ASCII sort last
    makeFile(dir.file("-dash"), "123");
    makeDirectory(dir.file("sub"));
    ASSERT_EQ(::symlink("sub", dir.file("to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("b.txt", dir.file("to-b").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);

    // The order is by byte value: '-' (0x2D) comes before '.' (0x2E), so "-dash" precedes even "."
    // and "..", and 'B' (0x42) comes before 'a' (0x61). Code that skips the first two entries to
    // get past the dot entries would be wrong here.
    const std::vector<Seen> expected = {
        {"-dash", false, false, 3},
        {".", true, false, 0},
        {"..", true, false, 0},
        {"B.txt", false, false, 1},
        {"a", false, false, 0},
        {"b.txt", false, false, 5},
        {"dangling", false, true, 0},
        {"sub", true, false, 0},
        {"to-b", false, true, 0},
        {"to-sub", true, true, 0}, // a link to a directory is both
        {"\xC3\xA9t\xC3\xA9", false, false, 2},
    };
    EXPECT_EQ(walk(dir.path()), expected);
    EXPECT_EQ(walk(dir.path() + "/"), expected);
    EXPECT_EQ(walk(dir.path() + "\\"), expected) << "a Windows-style separator at the end";
}

TEST(DirectoryIterator, EntryDetails)
{
    TestSupport::TempDir dir;
    makeFile(dir.file("file"), "content");
    // Taken after the file was written, so the file's times may lie slightly before it; the margin
    // of 60 seconds on both sides covers that.
    const std::time_t before = std::time(nullptr);

    Files::DirectoryIterator entry(dir.path());
    EXPECT_EQ(entry.directory(), dir.path() + "/");
    // Passes "." and "..", which sort before "file". The test for the empty name ends the loop if
    // the entry is missing, since next() at the end moves no further.
    while (!entry.name().empty() && entry.name() != "file")
        entry.next();
    ASSERT_EQ(entry.name(), "file");
    EXPECT_EQ(entry.path(), dir.file("file"));
    EXPECT_EQ(entry.size(), 7u);
    EXPECT_TRUE(entry.isFile());
    // Microseconds since 1970: within a minute of now.
    for (const uint64_t time : {entry.lastWriteTime(), entry.lastAccessTime()})
    {
        EXPECT_GT(time, uint64_t(before - 60) * 1000000u);
        EXPECT_LT(time, uint64_t(before + 60) * 1000000u);
    }
    EXPECT_TRUE(entry.creationTime() == 0 || entry.creationTime() / 1000000u + 60 > uint64_t(before))
        << "either unknown or recent";

    // "file" is the last of the three entries, so one step reaches the end. There both isFile()
    // and isDirectory() are false, and size and time read 0.
    entry.next();
    EXPECT_EQ(entry.name(), "");
    EXPECT_EQ(entry.size(), 0u);
    EXPECT_EQ(entry.lastWriteTime(), 0u);
    EXPECT_FALSE(entry.isFile());
    EXPECT_FALSE(entry.isDirectory());
    entry.next(); // nothing more happens at the end
    EXPECT_EQ(entry.name(), "");
}

TEST(DirectoryIterator, NothingToWalk)
{
    TestSupport::TempDir dir;
    makeFile(dir.file("file"));
    const struct { const char* name; std::string path; } cases[] = {
        {"the empty text", ""},
        {"a missing directory", dir.file("missing")},
        {"a file", dir.file("file")},
    };
    for (const auto& c : cases)
    {
        // The empty path does not mean the current directory: that would give "." as an entry.
        Files::DirectoryIterator entry(c.path);
        EXPECT_EQ(entry.name(), "") << c.name;
        EXPECT_FALSE(entry.isFile()) << c.name;
    }
}

// Root examines every directory, so as root the walk runs in a child process
// that has given up root for an unprivileged user.
bool walkUnprivileged(const std::string& directory, const std::vector<Seen>& expected)
{
    if (::geteuid() != 0)
    {
        EXPECT_EQ(walk(directory), expected);
        return true;
    }
    // The comparison runs in the child, and only its result comes back, as exit code 0 or 1. A
    // child that did not exit normally makes the function return false, which the caller's
    // EXPECT_TRUE reports.
    const TestSupport::NobodyOutcome child =
        TestSupport::asNobody([&](std::string&) { return walk(directory) == expected ? 0 : 1; });
    if (!child.exited)
        return false;
    EXPECT_EQ(child.exitCode, 0) << "the unprivileged walk saw other entries (100: could not drop root)";
    return true;
}

TEST(DirectoryIterator, UnexaminableEntriesAreStillListed)
{
    const TestSupport::UserTempDir dir(TestSupport::nobodyId); // the unprivileged walker must reach it
    makeDirectory(dir.file("closed"));
    makeFile(dir.file("closed/inner"), "x");
    makeDirectory(dir.file("closed/deeper"));
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0444), 0); // readable, not searchable
    // Without search permission the names can be read but the entries cannot be examined. The
    // kinds must still be right, while the size of "inner" is 0 although it holds one byte.
    const std::vector<Seen> expected = {
        {".", true, false, 0}, {"..", true, false, 0}, {"deeper", true, false, 0}, {"inner", false, false, 0}};
    EXPECT_TRUE(walkUnprivileged(dir.file("closed"), expected));
    ::chmod(dir.file("closed").c_str(), 0755);
}

TEST(DirectoryListing, FilesBelowTheRootBreadthFirst)
{
    TestSupport::TempDir dir;
    const std::string root = dir.file("root");
    makeDirectory(root);
    makeFile(root + "/z.txt");
    makeFile(root + "/a.txt");
    makeDirectory(root + "/m");
    makeFile(root + "/m/deep.txt");
    makeDirectory(root + "/m/n");
    makeFile(root + "/m/n/deeper.txt");
    makeDirectory(root + "/b");
    makeFile(root + "/b/x.txt");
    makeDirectory(root + "/empty");
    ASSERT_EQ(::symlink("..", (root + "/m/up").c_str()), 0);         // would never end if entered
    ASSERT_EQ(::symlink(root.c_str(), (root + "/self").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", (root + "/link.txt").c_str()), 0);  // a linked file is listed

    // Each directory gives its files in byte order before any subdirectory is entered, so "z.txt"
    // precedes "b/x.txt", and "m/n" comes after both "b" and "m". Directories, the empty one
    // included, have no line of their own, and "self" and "m/up" are neither listed nor followed.
    const std::vector<std::string> expected = {
        "a.txt", "link.txt", "z.txt", "b/x.txt", "m/deep.txt", "m/n/deeper.txt",
    };
    // The last literal stands for two backslashes in a row; all three spellings must give the same
    // relative names with forward slashes.
    const struct { const char* name; std::string root; } cases[] = {
        {"plain root", root},
        {"root with a trailing separator", root + "/"},
        {"root written with backslashes", dir.path() + "\\\\root"},
    };
    for (const auto& c : cases)
    {
        // The listing appends to the caller's vector, so an element already there must stay in
        // front.
        std::vector<std::string> names = {"kept"};
        Files::listDirectory(c.root, names);
        std::vector<std::string> withKept = {"kept"};
        withKept.insert(withKept.end(), expected.begin(), expected.end());
        EXPECT_EQ(names, withKept) << c.name;
    }

    std::vector<std::string> none;
    Files::listDirectory(dir.file("missing"), none);
    EXPECT_TRUE(none.empty());
}

} // namespace
