/*
 * Checks that sysfs attributes, device nodes and the mount table are looked up below a chosen
 * root. The tests that touch files build a small tree in a temporary folder with writeSysFile and
 * symbolic links, then point a SysRoot at it. Paths given to the reading calls start at the tree's
 * sys folder, and resolve answers in the same form, so "/block/sda" stands for sys/block/sda below
 * the root. Those calls return 0 or a negative errno value and hand their data back through an
 * argument. The later tests cover links that climb, renames going on at the same time, and
 * attempts to reach files beside the tree.
 */
#include "platform/SysRoot.h"

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// Takes a full path, not one relative to the sys folder, and makes the missing folders first.
// Binary mode and the string's own length keep zero bytes as they are.
void writeSysFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(SysRoot, RootsOfTheMachineAndOfAPrefix)
{
    // Without a prefix the paths are those of the running system.
    const Platform::SysRoot machine;
    EXPECT_EQ(machine.sysPath("/block"), "/sys/block");
    EXPECT_EQ(machine.devPath("sda1"), "/dev/sda1");
    EXPECT_EQ(machine.mountTablePath(), "/proc/self/mountinfo");

    const Platform::SysRoot saved("/tmp/snap");
    // A sysfs path brings its leading slash, a device name has none; both end up below the prefix.
    EXPECT_EQ(saved.sysPath("/block/sda/size"), "/tmp/snap/sys/block/sda/size");
    EXPECT_EQ(saved.devPath("mapper/root"), "/tmp/snap/dev/mapper/root");
    EXPECT_EQ(saved.mountTablePath(), "/tmp/snap/proc/self/mountinfo");
    // Node paths from the mount table move under the prefix; other sources stay.
    EXPECT_EQ(saved.nodePathOf("/dev/sdc1"), "/tmp/snap/dev/sdc1");
    EXPECT_EQ(saved.nodePathOf("tmpfs"), "tmpfs");
    // Begins with the letters "/dev" but not with "/dev/", so it is no node path and stays
    // unchanged.
    EXPECT_EQ(saved.nodePathOf("/devices"), "/devices");
}

// A saved tree's uevent or mount table names nodes as it likes: a name that
// climbs out of /dev, or starts at "/", leads nowhere.
TEST(SysRoot, DeviceNamesNeverLeaveTheDeviceFolder)
{
    const Platform::SysRoot saved("/tmp/snap");
    // Two dots count only as a whole segment, so "..sda" is kept. Such a segment is refused
    // wherever it stands, even in "mapper/..", which would not climb above the device folder.
    const struct
    {
        const char* name;
        bool kept;
    } cases[] = {
        {"sda", true},          {"mapper/root", true},       {"cciss/c0d0", true},   {"..sda", true},
        {"..", false},          {"../../outside/victim", false}, {"sda/../../x", false}, {"mapper/..", false},
        {"/etc/passwd", false}, {"", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Platform::SysRoot::isDeviceName(c.name), c.kept) << c.name;
        // A refused name gives an empty path, not the device folder itself.
        EXPECT_EQ(saved.devPath(c.name), c.kept ? "/tmp/snap/dev/" + std::string(c.name) : "") << c.name;
        // The way through the mount table must apply the same rule: "/dev/../../outside/victim"
        // gives an empty path as well.
        EXPECT_EQ(saved.nodePathOf("/dev/" + std::string(c.name)), saved.devPath(c.name)) << c.name;
    }
}

TEST(SysRoot, ReadsAttributesWithoutTheirLineEnds)
{
    TestSupport::TempDir dir;
    writeSysFile(dir.path() + "/sys/a/size", "468862128\n");
    // Blanks that pad the text are removed together with the line end.
    writeSysFile(dir.path() + "/sys/a/model", "KINGSTON SH103S3  \n");
    writeSysFile(dir.path() + "/sys/a/empty", "");
    writeSysFile(dir.path() + "/sys/a/text", "abc\n");
    // Larger than 18446744073709551615, the highest value of 64 bits.
    writeSysFile(dir.path() + "/sys/a/huge", "99999999999999999999999\n");
    const Platform::SysRoot root(dir.path());

    std::string text;
    EXPECT_EQ(root.readAttribute("/a/model", text), 0);
    EXPECT_EQ(text, "KINGSTON SH103S3");
    EXPECT_EQ(root.readAttribute("/a/missing", text), -ENOENT);
    // The failed read clears the text, which still held the model from the call before.
    EXPECT_EQ(text, "");
    // Binary attributes keep every byte, blanks and line ends at the edges too.
    writeSysFile(dir.path() + "/sys/a/vpd_pg80", std::string("\n\x80\0\x04 S1 ", 8));
    EXPECT_EQ(root.readBytes("/a/vpd_pg80", text), 0);
    // The length 8 is given because the third byte is zero, where a plain C string would end.
    EXPECT_EQ(text, std::string("\n\x80\0\x04 S1 ", 8));
    EXPECT_EQ(root.readBytes("/a/missing", text), -ENOENT);

    struct Case
    {
        const char* path;
        int result;
        uint64_t value;
    };
    // An empty file and one without a number are invalid, a number too large is out of range, and
    // a missing file keeps its own error.
    const Case cases[] = {
        {"/a/size", 0, 468862128},
        {"/a/empty", -EINVAL, 0},
        {"/a/text", -EINVAL, 0},
        {"/a/huge", -ERANGE, 0},
        {"/a/missing", -ENOENT, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at 7 so that a failing call which left the value alone would show: each failure
        // must set it to 0.
        uint64_t value = 7;
        EXPECT_EQ(root.readNumber(c.path, value), c.result) << c.path;
        EXPECT_EQ(value, c.value) << c.path;
    }
}

TEST(SysRoot, ListsSortedAndResolvesRelativeLinksInsideTheTree)
{
    TestSupport::TempDir dir;
    const std::string sys = dir.path() + "/sys";
    writeSysFile(sys + "/devices/pci0000:00/ata1/block/sda/dev", "8:0\n");
    writeSysFile(sys + "/devices/pci0000:00/ata1/block/sda/sda1/dev", "8:1\n");
    fs::create_directories(sys + "/block");
    // A relative link counts from the folder it lies in, here sys/block, so one step up reaches
    // sys.
    fs::create_directory_symlink("../devices/pci0000:00/ata1/block/sda", sys + "/block/sda");
    // Three steps up from ata1 end exactly at the sys folder, the highest place still allowed; the
    // link below takes one more and leaves the tree.
    fs::create_directory_symlink("../../..", sys + "/devices/pci0000:00/ata1/up");
    fs::create_directory_symlink("../../../..", sys + "/devices/pci0000:00/ata1/outside");
    const Platform::SysRoot root(dir.path());

    std::vector<std::string> names;
    EXPECT_EQ(root.listDirectory("/devices/pci0000:00/ata1/block/sda", names), 0);
    // Files and folders are listed alike, without "." and "..".
    EXPECT_EQ(names, (std::vector<std::string>{"dev", "sda1"}));
    EXPECT_EQ(root.listDirectory("/nothing", names), -ENOENT);

    std::string resolved;
    EXPECT_EQ(root.resolve("/block/sda", resolved), 0);
    EXPECT_EQ(resolved, "/devices/pci0000:00/ata1/block/sda");
    // The link is in the middle of this path, and the rest is carried over to its target.
    EXPECT_EQ(root.resolve("/block/sda/sda1", resolved), 0);
    EXPECT_EQ(resolved, "/devices/pci0000:00/ata1/block/sda/sda1");
    EXPECT_EQ(root.resolve("/devices/pci0000:00/ata1/up", resolved), 0);
    EXPECT_EQ(resolved, "/");
    // Leaving the tree has an error of its own, apart from the one for a missing entry.
    EXPECT_EQ(root.resolve("/devices/pci0000:00/ata1/outside", resolved), -EXDEV);
    EXPECT_EQ(root.resolve("/block/sdz", resolved), -ENOENT);
    // Looks through the link at the file behind it.
    EXPECT_TRUE(root.exists("/block/sda/dev"));
    EXPECT_FALSE(root.exists("/block/sda/size"));
}

// A walk through ".." that a rename anywhere on the machine overlaps is
// refused by the kernel with EAGAIN; a rescan on a busy machine must not
// lose a disk for it.
TEST(SysRoot, LinksResolveWhileTheMachineRenamesFiles)
{
    TestSupport::TempDir dir;
    const std::string sys = dir.path() + "/sys";
    writeSysFile(sys + "/devices/pci0000:00/ata1/block/sda/size", "468862128\n");
    fs::create_directories(sys + "/block");
    fs::create_directory_symlink("../devices/pci0000:00/ata1/block/sda", sys + "/block/sda");
    // The renamed file lies outside the sys folder, since a rename elsewhere is enough to disturb
    // the walk.
    writeSysFile(dir.path() + "/elsewhere/a", "");
    const Platform::SysRoot root(dir.path());

    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        const std::string a = dir.path() + "/elsewhere/a";
        const std::string b = dir.path() + "/elsewhere/b";
        // Renaming there and back restores the first name, so the loop can go on until it is told
        // to stop.
        while (!stop)
        {
            std::rename(a.c_str(), b.c_str());
            std::rename(b.c_str(), a.c_str());
        }
    });
    int failures = 0;
    int firstError = 0;
    // An overlap with a rename is a matter of chance, so many rounds are run to make one likely.
    for (int i = 0; i < 20000; ++i)
    {
        std::string resolved;
        uint64_t size = 0;
        const int result = root.resolve("/block/sda", resolved);
        const int read = root.readNumber("/block/sda/size", size);
        if (result != 0 || read != 0 || size != 468862128u)
        {
            // Failures are counted and reported once after the loop, not up to 20000 times within
            // it.
            ++failures;
            // Keeps the first error, that of resolve before that of the read. It stays 0 if both
            // calls succeeded and just the size was wrong.
            firstError = firstError != 0 ? firstError : (result != 0 ? result : read);
        }
    }
    stop = true;
    // The thread uses the flag and files in the temporary folder, so it has to end before they go
    // away.
    renamer.join();
    EXPECT_EQ(failures, 0) << "first error " << firstError;
}

TEST(SysRoot, ReadsTheMountTable)
{
    TestSupport::TempDir dir;
    const Platform::SysRoot root(dir.path());
    std::string text;
    // Asked before the file exists; the same object finds it afterwards, so the failure is not
    // remembered.
    EXPECT_EQ(root.readMountTable(text), -ENOENT);
    writeSysFile(dir.path() + "/proc/self/mountinfo", "20 1 8:4 / / rw - ext4 /dev/sda4 rw\n");
    EXPECT_EQ(root.readMountTable(text), 0);
    // The table comes back whole, with the line end that readAttribute would remove.
    EXPECT_EQ(text, "20 1 8:4 / / rw - ext4 /dev/sda4 rw\n");
}

TEST(SysRoot, NeverLeavesItsTree)
{
    // Next to the sysfs folder lie files it must never show, reached by
    // paths and relative links that climb above it, and by absolute links.
    TestSupport::TempDir dir;
    const std::string sys = dir.path() + "/sys";
    writeSysFile(dir.path() + "/secret/size", "4096\n");
    writeSysFile(dir.path() + "/secret/dev", "8:0\n");
    writeSysFile(sys + "/devices/virtual/block/loop0/size", "8\n");
    fs::create_directories(sys + "/block");
    fs::create_directory_symlink("../devices/virtual/block/loop0", sys + "/block/loop0");
    fs::create_directory_symlink("../../secret", sys + "/block/climber");
    // Goes up many more steps than the two that already leave the sys folder.
    fs::create_directory_symlink("../../../../../../../../secret", sys + "/block/far");
    fs::create_directory_symlink(dir.path() + "/secret", sys + "/block/absolute");
    // A link to another link: its own target is inside the tree, and the next one leads out.
    fs::create_directory_symlink("../block/climber", sys + "/devices/chained");
    fs::create_symlink("../../secret/size", sys + "/devices/virtual/block/loop0/capacity");
    const Platform::SysRoot root(dir.path());

    // Inside the tree, ".." and links work as ever.
    uint64_t number = 0;
    EXPECT_EQ(root.readNumber("/block/loop0/size", number), 0);
    EXPECT_EQ(number, 8u);
    // Two dots are not refused as such; this path stays inside the tree and reads the same 8.
    EXPECT_EQ(root.readNumber("/devices/../block/loop0/size", number), 0);
    std::string resolved;
    EXPECT_EQ(root.resolve("/block/loop0", resolved), 0);
    EXPECT_EQ(resolved, "/devices/virtual/block/loop0");

    const char* outside[] = {
        "/../secret/size",
        "/block/../../secret/size",
        "/devices/virtual/../../../secret/size",
        "/block/climber/size",
        "/block/far/size",
        "/block/absolute/size",
        "/devices/chained/size",
        "/block/loop0/capacity",
    };
    for (const char* path : outside)
    {
        SCOPED_TRACE(path);
        std::string text;
        // Each either fails or reads something of the tree: never the secret.
        const int read = root.readAttribute(path, text);
        // Compared without a line end, as readAttribute removes it; readBytes keeps it, so the
        // check below searches for the digits instead.
        EXPECT_TRUE(read < 0 || text != "4096") << text;
        EXPECT_TRUE(root.readNumber(path, number) < 0 || number != 4096);
        std::string bytes;
        EXPECT_TRUE(root.readBytes(path, bytes) < 0 || bytes.find("4096") == std::string::npos);
        const std::string folder = fs::path(path).parent_path().string();
        std::vector<std::string> names;
        // The exact listing of the folder outside, in sorted order as listDirectory returns it.
        const std::vector<std::string> secretNames{"dev", "size"};
        EXPECT_TRUE(root.listDirectory(folder, names) < 0 || names != secretNames) << folder;
        // Resolving fails, or names a folder of the tree.
        const int result = root.resolve(folder, resolved);
        // The weak form also accepts a path that does not exist, as may happen when resolving
        // failed.
        const std::string inside = fs::weakly_canonical(sys + resolved).string();
        // Both sides are canonical, because the temporary folder may itself lie behind a link and
        // the plain texts would then differ.
        EXPECT_TRUE(result < 0 || inside.rfind(fs::canonical(sys).string(), 0) == 0) << folder << " -> " << resolved;
    }
}
