#include "devices/Linux/DiscoveryContext.h"
#include "devices/Linux/MountTable.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/SysfsParents.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>

#include <filesystem>

#include <fstream>
#include <sstream>

using Devices::Linux::DiscoveryContext;
using Devices::Linux::MountEntry;
using Devices::Linux::MountTable;

namespace
{

std::string fixture(const std::string& name)
{
    std::ifstream in(TestSupport::fixturesDir() + "/mountinfo/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("fixture missing: " + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using Points = std::vector<std::string>;

} // namespace

TEST(MountTable, UndoesOctalEscapesOnly)
{
    struct Case
    {
        const char* escaped;
        const char* plain;
    };
    const Case cases[] = {
        {"/mnt/my\\040disk", "/mnt/my disk"},
        {"/a\\011b\\012c", "/a\tb\nc"},
        {"/back\\134slash", "/back\\slash"},
        {"/end\\04", "/end\\04"},        // cut short
        {"/not\\8octal", "/not\\8octal"}, // not octal digits
        {"/x\\", "/x\\"},
        {"/high\\377", "/high\xff"},
        {"/over\\400", "/over\\400"}, // beyond a byte
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::unescape(c.escaped), c.plain) << c.escaped;
}

TEST(MountTable, ParsesTheFieldsOfALine)
{
    MountEntry entry;
    ASSERT_TRUE(MountTable::parseLine(
        "36 35 98:0 /mnt1 /mnt/my\\040data/ rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue", entry));
    EXPECT_EQ(entry.FVolumeName, "98:0");
    EXPECT_EQ(entry.FRoot, "/mnt1");
    EXPECT_EQ(entry.FMountPoint, "/mnt/my data");
    EXPECT_EQ(entry.FFileSystemType, "ext3");
    EXPECT_EQ(entry.FSource, "/dev/root");
    EXPECT_EQ(entry.FSuperOptions, "rw,errors=continue");
    EXPECT_FALSE(entry.isWholeFileSystem());

    ASSERT_TRUE(MountTable::parseLine("21 20 0:53 / /mnt/test rw,relatime shared:212 - tmpfs  rw", entry));
    EXPECT_EQ(entry.FSource, "");
    EXPECT_TRUE(entry.isWholeFileSystem());

    const char* malformed[] = {
        "",
        "44 44",
        "asdfasdf asdfasdf asdf asdfasdfasdf",
        "20 1 8:4 / / rw ext4 /dev/sda4 rw",           // no separator
        "20 1 8:4 / / rw - ",                           // no type
        "20 1 84 / / rw - ext4 /dev/sda4 rw",           // no MAJ:MIN
        "20 1 8:x / / rw - ext4 /dev/sda4 rw",
        "x 1 8:4 / / rw - ext4 /dev/sda4 rw",
        "20 1 8:4 / relative rw - ext4 /dev/sda4 rw",  // mount point not absolute
        "20 1 8:4 / / rw - ext4",
    };
    for (const char* line : malformed)
        EXPECT_FALSE(MountTable::parseLine(line, entry)) << line;
}

TEST(MountTable, MountPointsOfTheSampleTables)
{
    struct Case
    {
        const char* file;
        const char* volume;
        Points expected;
    };
    const Case cases[] = {
        {"util-linux_libmount_mountinfo", "8:4", {"/"}},
        {"util-linux_libmount_mountinfo", "8:6", {"/boot"}},
        {"util-linux_libmount_mountinfo", "253:0", {"/home/kzak"}},
        {"util-linux_libmount_mountinfo", "0:56", {"/mnt/test/foo\rbar"}},
        {"util-linux_libmount_mountinfo", "0:38", {"/mnt/sounds"}},
        // Two autofs mounts were covered by the real file systems mounted on them.
        {"util-linux_libmount_mountinfo", "0:29", {}},
        {"util-linux_libmount_mountinfo", "0:33", {"/dev/hugepages"}},
        {"util-linux_libmount_mountinfo_nosrc", "0:53", {"/mnt/test"}},
        {"systemd_test-umount_garbled.mountinfo", "8:1", {"/one-good-entry"}},
        {"systemd_test-umount_garbled.mountinfo", "1000999:110999", {"/sys"}},
        // Without sysfs to resolve its source a btrfs volume keeps the number of the lines.
        {"util-linux_libmount_mountinfo_btrfs", "259:3",
         {"/", "/mnt/a", "/var/cache", "/var/lib/containers", "/var/lib/libvirt", "/var/tmp"}},
    };
    for (const Case& c : cases)
    {
        MountTable table;
        table.parse(fixture(c.file));
        EXPECT_EQ(table.mountPointsOf(c.volume), c.expected) << c.file << " " << c.volume;
        EXPECT_EQ(table.isMounted(c.volume), !c.expected.empty()) << c.file << " " << c.volume;
    }
}

TEST(MountTable, GarbageLinesAreLoggedAndSkipped)
{
    TestSupport::ScopedLogCapture capture;
    MountTable table;
    table.parse(fixture("systemd_test-umount_garbled.mountinfo"));
    EXPECT_EQ(table.mountPoints().size(), 2u);
    int errors = 0;
    for (const auto& line : capture.lines())
        errors += line.level == Log::levError && line.message.find("malformed mount table line") == 0;
    EXPECT_EQ(errors, 3);
    EXPECT_TRUE(capture.contains("malformed mount table line: asdfsadfasd"));
}

TEST(MountTable, FolderBindsOvermountsAndTrailingSlashes)
{
    const std::string text = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "21 20 8:2 / /data/ rw - ext4 /dev/sda2 rw\n"
                             // a folder of sda2 bound elsewhere: not a mount point of the volume
                             "22 20 8:2 /projects /home/projects rw - ext4 /dev/sda2 rw\n"
                             "23 20 8:3 / /mnt/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                             "24 20 8:3 / /media/stick rw - vfat /dev/sdb1 rw\n"
                             // mounted over: /over belongs to the later mount only
                             "25 20 8:5 / /over rw - ext4 /dev/sda5 rw\n"
                             "26 25 8:6 / /over rw - ext4 /dev/sda6 rw\n"
                             // a folder bound over a mount point hides the volume there
                             "27 20 8:7 / /hidden rw - ext4 /dev/sda7 rw\n"
                             "28 27 8:1 /srv /hidden rw - ext4 /dev/sda1 rw\n"
                             "\n"
                             "broken\n";
    MountTable table;
    table.parse(text);
    EXPECT_EQ(table.mountPointsOf("8:1"), Points{"/"});
    EXPECT_EQ(table.mountPointsOf("8:2"), Points{"/data"});
    EXPECT_EQ(table.mountPointsOf("8:3"), (Points{"/media/stick", "/mnt/usb stick"}));
    EXPECT_EQ(table.mountPointsOf("8:5"), Points{});
    EXPECT_EQ(table.mountPointsOf("8:6"), Points{"/over"});
    EXPECT_EQ(table.mountPointsOf("8:7"), Points{});
    EXPECT_EQ(table.mountPointsOf("9:9"), Points{});
    // The file system a volume is mounted with, where it is still seen.
    const std::pair<const char*, const char*> fileSystems[] = {
        {"8:1", "ext4"}, {"8:3", "vfat"}, {"8:5", ""}, {"8:6", "ext4"}, {"8:7", ""}, {"9:9", ""}};
    for (const auto& [volume, type] : fileSystems)
        EXPECT_EQ(table.fileSystemOf(volume), type) << volume;

    // A new text replaces the table.
    table.parse("30 1 8:9 / /only rw - ext4 /dev/sda9 rw\n");
    EXPECT_EQ(table.mountPoints().size(), 1u);
    EXPECT_EQ(table.fileSystemOf("8:1"), "");
    EXPECT_EQ(table.fileSystemOf("8:9"), "ext4");
}

TEST(MountTable, BtrfsVolumesAreKeyedByTheirSourceNode)
{
    TestSupport::TempDir dir;
    TestSupport::FakeSysfs sys(dir.path());
    sys.addDisk(TestSupport::disk("sdc", TestSupport::SysfsParents::sataDevice(3), 8, 32, 65536))
        .addPartition("sdc", "sdc1", 1, 8, 33, 2048, 63488);
    sys.setMountTable(fixture("util-linux_libmount_mountinfo_btrfs") +
                      // an anonymous device whose source is not a node stays as it is
                      "30 1 0:77 / /run/x rw - tmpfs tmpfs rw\n"
                      // a btrfs source that is no block device here
                      "31 1 0:78 / /mnt/gone rw - btrfs /dev/sdz9 rw,subvol=/\n");
    DiscoveryContext context{Platform::SysRoot(dir.path())};
    context.beginRescan();

    std::vector<std::string> mountPoints;
    context.getMountPoints("8:33", mountPoints);
    EXPECT_EQ(mountPoints, (Points{"/", "/mnt/a", "/var/cache", "/var/lib/containers", "/var/lib/libvirt", "/var/tmp"}));
    context.getMountPoints("259:3", mountPoints);
    EXPECT_EQ(mountPoints, Points{});
    context.getMountPoints("0:77", mountPoints);
    EXPECT_EQ(mountPoints, Points{"/run/x"});
    context.getMountPoints("0:78", mountPoints);
    EXPECT_EQ(mountPoints, Points{"/mnt/gone"});

    // A source that is a link to the node resolves through the link.
    sys.link("/dev/disk/by-label/pool", "/dev/sdc1");
    EXPECT_EQ(context.volumeNameOfNode("/dev/disk/by-label/pool"), "8:33");
    EXPECT_EQ(context.volumeNameOfNode("pool"), "");
}

TEST(MountTable, MultiDeviceSourcesGiveTheMountToEveryMember)
{
    // Resolves the nodes it knows; a member it does not know is left out.
    const MountTable::SourceResolver resolver = [](const std::string& source) -> std::string {
        static const std::map<std::string, std::string> nodes{
            {"/dev/sdb", "8:16"}, {"/dev/sdc", "8:32"}, {"/dev/sdd", "8:48"}};
        const auto found = nodes.find(source);
        return found == nodes.end() ? std::string() : found->second;
    };
    const struct
    {
        const char* line;
        std::vector<std::pair<const char*, Points>> expected;
    } cases[] = {
        {"20 1 8:16 / /pool rw - bcachefs /dev/sdb:/dev/sdc rw",
         {{"8:16", {"/pool"}}, {"8:32", {"/pool"}}, {"8:48", {}}}},
        // The device number names a member that comes last in the source.
        {"20 1 8:48 / /pool rw - bcachefs /dev/sdb:/dev/sdc:/dev/sdd rw",
         {{"8:16", {"/pool"}}, {"8:32", {"/pool"}}, {"8:48", {"/pool"}}}},
        // An anonymous number stands for no member.
        {"20 1 0:51 / /pool rw - bcachefs /dev/sdb:/dev/sdc rw",
         {{"8:16", {"/pool"}}, {"8:32", {"/pool"}}, {"0:51", {}}}},
        // A member this machine does not show: the others still get it.
        {"20 1 8:16 / /pool rw - bcachefs /dev/sdb:/dev/sdz rw", {{"8:16", {"/pool"}}, {"8:32", {}}}},
        // One node whose name holds colons is no list of members.
        {"20 1 8:32 / /data rw - ext4 /dev/disk/by-path/pci-0000:00:1f.2-ata-1 rw",
         {{"8:32", {"/data"}}, {"8:16", {}}}},
        // Neither is a network source.
        {"20 1 0:60 / /net rw - nfs4 server:/export rw", {{"0:60", {"/net"}}}},
    };
    for (const auto& c : cases)
    {
        MountTable table;
        table.parse(std::string(c.line) + "\n", resolver);
        for (const auto& [volume, points] : c.expected)
            EXPECT_EQ(table.mountPointsOf(volume), points) << c.line << " " << volume;
    }
}

TEST(MountTable, UnreadableTableLeavesTheMapEmpty)
{
    TestSupport::TempDir dir;
    // sysfs without any block device, and no mount table.
    std::filesystem::create_directories(dir.path() + "/sys/block");
    DiscoveryContext context{Platform::SysRoot(dir.path())};
    TestSupport::ScopedLogCapture capture;
    context.beginRescan();
    EXPECT_TRUE(context.mountTable().mountPoints().empty());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, Log::levError);
    EXPECT_NE(capture.lines()[0].message.find("No such file or directory"), std::string::npos);
}
