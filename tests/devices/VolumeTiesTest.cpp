/*
 * Checks how disks and volumes are linked from their device records: by extents for disks with
 * sections, by volume name for drives without them. withoutContainers is tried on plain section
 * lists. For tieVolumesToDisks, the helpers build records that go into a table of cases, and one
 * loop at the end of the test compares both link maps, the dropped disks and the logged errors
 * with what each case expects. The last test fills a VolumeTies by hand to check the order of its
 * lists.
 */
#include "devices/Linux/VolumeTies.h"

#include "tests/support/CapturingDispatcher.h"
#include "tests/support/FakeSysfs.h"

#include <gtest/gtest.h>

using namespace Devices;
using Devices::Linux::DeviceInfoMap;
using Devices::Linux::tieVolumesToDisks;
using Devices::Linux::VolumeTies;
using Devices::Linux::withoutContainers;

namespace
{

constexpr uint64_t mebibyte = 1024 * 1024;
constexpr int32_t diskA = TestSupport::diskNumber(8, 0);
constexpr int32_t diskB = TestSupport::diskNumber(8, 16);

using Links = std::vector<std::pair<std::string, std::string>>;

// The instance ID is the part after "PD:" in the keys used by the cases, so the name given here
// and the key have to match.
DeviceInfo diskRecord(const std::string& name, std::vector<DeviceSection> sections)
{
    DeviceInfo info;
    info.FGUID = icDisk;
    info.FInstanceID = "/devices/" + name;
    info.FDiskDIPaths = {"/dev/" + name};
    info.FSections = std::move(sections);
    return info;
}

// Volumes tied by their extents need no volumeName; it is given for those that a drive has to find
// by name.
DeviceInfo volumeRecord(const std::string& name, std::vector<DeviceSection> sections, std::string volumeName = {})
{
    DeviceInfo info;
    info.FGUID = icVolume;
    info.FInstanceID = "/devices/" + name;
    info.FVolumeDIPaths = {"/dev/" + name};
    info.FSections = std::move(sections);
    info.FVolumeName = std::move(volumeName);
    return info;
}

// An optical, write-once or floppy drive: no sections, its node in its class.
DeviceInfo driveRecord(EInterfaceClass interfaceClass, const std::string& name, const std::string& volumeName)
{
    DeviceInfo info;
    info.FGUID = interfaceClass;
    info.FInstanceID = "/devices/" + name;
    // pathsOf picks the set of nodes that goes with the class. Cases that need two nodes or none
    // change FCDROMDIPaths or FFloppyDIPaths afterwards.
    info.pathsOf(interfaceClass).insert("/dev/" + name);
    info.FVolumeName = volumeName;
    return info;
}

// A multimap runs in key order and keeps equal keys in the order they were inserted. Expected
// lists must therefore be sorted by key, while the order within one key is the order in which the
// links were found.
Links linksOf(const std::multimap<std::string, std::string>& links)
{
    return Links(links.begin(), links.end());
}

// Both directions are spelled out because the result holds two separate maps. errorLine is only
// the beginning of the message, and a case that has one expects exactly one error.
struct TieCase
{
    const char* name;
    DeviceInfoMap disks;
    DeviceInfoMap volumes;
    Links diskToVolume;
    Links volumeToDisk;
    std::set<std::string> dropped;
    const char* errorLine; // null: no error line
};

} // namespace

TEST(VolumeTies, ContainersAndRepeatsAreDropped)
{
    struct Case
    {
        const char* name;
        std::vector<DeviceSection> sections;
        std::vector<DeviceSection> kept;
    };
    // A section is a disk number, a start and a length. The container spans 101 to 501 MiB and
    // holds both logical drives, at 102 to 202 and 203 to 501.
    const DeviceSection first{diskA, 1 * mebibyte, 100 * mebibyte};
    const DeviceSection container{diskA, 101 * mebibyte, 400 * mebibyte};
    const DeviceSection logical1{diskA, 102 * mebibyte, 100 * mebibyte};
    const DeviceSection logical2{diskA, 203 * mebibyte, 298 * mebibyte};
    const DeviceSection otherDisk{diskB, 102 * mebibyte, 100 * mebibyte};
    // A section goes when a later one on the same disk lies within it. Equal sections contain each
    // other, so of three only the last is left. In the nested case 101 to 501 holds 101 to 401,
    // which in turn holds 102 to 202, and just the innermost stays.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"separate partitions", {first, logical1}, {first, logical1}},
        {"extended container before its drives", {first, container, logical1, logical2}, {first, logical1, logical2}},
        // Only later sections count: a container listed after its drives stays.
        {"container after its drives", {logical1, logical2, container}, {logical1, logical2, container}},
        {"two equal sections", {first, first}, {first}},
        {"three equal sections", {first, first, first}, {first}},
        {"same extent on another disk", {otherDisk, logical1}, {otherDisk, logical1}},
        {"nested twice", {container, {diskA, 101 * mebibyte, 300 * mebibyte}, logical1}, {logical1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutContainers(c.sections), c.kept) << c.name;
}

TEST(VolumeTies, VolumesTiedToTheirDisksAndDrives)
{
    const std::string pdA = "PD:/devices/sda";
    const std::string pdB = "PD:/devices/sdb";
    const std::string part1 = "LD:/devices/sda1";
    const std::string part2 = "LD:/devices/sda2";
    // This ends at 101 MiB, exactly where sda2 starts. Sections that merely touch must not be
    // linked, or the first case would show extra pairs.
    const DeviceSection sda1{diskA, 1 * mebibyte, 100 * mebibyte};
    const DeviceSection sda2{diskA, 101 * mebibyte, 400 * mebibyte};
    const DeviceSection sdbWhole{diskB, 0, 500 * mebibyte};

    std::vector<TieCase> cases;
    // The volumes are entered with part2 first, yet the link to part1 is expected first: links of
    // one disk follow the order of the volume map, not that of entry.
    cases.push_back({"two partitions on one disk",
                     {{pdA, diskRecord("sda", {sda1, sda2})}},
                     {{part2, volumeRecord("sda2", {sda2})}, {part1, volumeRecord("sda1", {sda1})}},
                     {{pdA, part1}, {pdA, part2}},
                     {{part1, pdA}, {part2, pdA}},
                     {},
                     nullptr});
    // dm-0 has one section on each disk and so gets one link to each, while sda also keeps its
    // link to sda1.
    cases.push_back({"a volume spanning two disks",
                     {{pdB, diskRecord("sdb", {sdbWhole})}, {pdA, diskRecord("sda", {sda1, sda2})}},
                     {{"LD:/devices/dm-0", volumeRecord("dm-0", {sda2, sdbWhole})},
                      {part1, volumeRecord("sda1", {sda1})}},
                     {{pdA, "LD:/devices/dm-0"}, {pdA, part1}, {pdB, "LD:/devices/dm-0"}},
                     {{"LD:/devices/dm-0", pdA}, {"LD:/devices/dm-0", pdB}, {part1, pdA}},
                     {},
                     nullptr});
    // These two lie inside sda2, which makes it a container here. If it were not dropped first,
    // each logical drive would match both sda2 and its own section and be linked twice.
    const DeviceSection logical5{diskA, 102 * mebibyte, 100 * mebibyte};
    const DeviceSection logical6{diskA, 203 * mebibyte, 298 * mebibyte};
    cases.push_back({"extended container: each logical drive once",
                     {{pdA, diskRecord("sda", {sda1, sda2, logical5, logical6})}},
                     {{"LD:/devices/sda5", volumeRecord("sda5", {logical5})},
                      {"LD:/devices/sda6", volumeRecord("sda6", {logical6})}},
                     {{pdA, "LD:/devices/sda5"}, {pdA, "LD:/devices/sda6"}},
                     {{"LD:/devices/sda5", pdA}, {"LD:/devices/sda6", pdA}},
                     {},
                     nullptr});
    // Links are made per extent and not merged, so the same pair stands twice in both directions.
    cases.push_back({"two extents inside one disk's partitions are two links",
                     {{pdA, diskRecord("sda", {sda1, sda2})}},
                     {{"LD:/devices/md0", volumeRecord("md0", {sda1, sda2})}},
                     {{pdA, "LD:/devices/md0"}, {pdA, "LD:/devices/md0"}},
                     {{"LD:/devices/md0", pdA}, {"LD:/devices/md0", pdA}},
                     {},
                     nullptr});
    // The only volume lies on the other disk. Having no volume drops a drive, but not a disk with
    // sections, and nothing is logged as an error.
    cases.push_back({"a disk without volumes is kept",
                     {{pdB, diskRecord("sdb", {sdbWhole})}},
                     {{part1, volumeRecord("sda1", {sda1})}},
                     {},
                     {},
                     {},
                     nullptr});
    // By offsets alone the volume, 1 to 101 MiB, would fit into the disk's 0 to 500. Two unknown
    // numbers must not count as the same disk.
    cases.push_back({"unknown disk numbers match nothing",
                     {{pdA, diskRecord("sda", {{-1, 0, 500 * mebibyte}})}},
                     {{part1, volumeRecord("sda1", {{-1, 1 * mebibyte, 100 * mebibyte}})}},
                     {},
                     {},
                     {},
                     nullptr});
    // No sections here, so the shared name 11:0 makes the link. The volume of sr1 finds no drive
    // and is passed over without an error.
    cases.push_back({"an optical drive with its medium",
                     {{"PD:/devices/sr0", driveRecord(icCDROM, "sr0", "11:0")}},
                     {{"LD:/devices/sr0", volumeRecord("sr0", {}, "11:0")},
                      {"LD:/devices/sr1", volumeRecord("sr1", {}, "11:1")}},
                     {{"PD:/devices/sr0", "LD:/devices/sr0"}},
                     {{"LD:/devices/sr0", "PD:/devices/sr0"}},
                     {},
                     nullptr});
    cases.push_back({"an optical drive without a volume",
                     {{"PD:/devices/sr0", driveRecord(icCDROM, "sr0", "11:0")}},
                     {{"LD:/devices/sr1", volumeRecord("sr1", {}, "11:1")}},
                     {},
                     {},
                     {"PD:/devices/sr0"},
                     "Could not find volume for "});
    DeviceInfo twoPaths = driveRecord(icCDROM, "sr0", "11:0");
    twoPaths.FCDROMDIPaths.insert("/dev/cdrom");
    // A volume with the right name is there, so it is the second node alone that gets the drive
    // dropped.
    cases.push_back({"an optical drive with two nodes",
                     {{"PD:/devices/sr0", twoPaths}},
                     {{"LD:/devices/sr0", volumeRecord("sr0", {}, "11:0")}},
                     {},
                     {},
                     {"PD:/devices/sr0"},
                     "Unhandled number of CDROMDIPaths: "});
    DeviceInfo unnamed = driveRecord(icWriteOnceDisk, "sr1", "");
    cases.push_back({"a write-once drive without a volume name",
                     {{"PD:/devices/sr1", unnamed}},
                     {{"LD:/devices/sr9", volumeRecord("sr9", {}, "")}},
                     {},
                     {},
                     {"PD:/devices/sr1"},
                     "Could not find volume for "});
    cases.push_back({"a write-once drive with its medium",
                     {{"PD:/devices/sr1", driveRecord(icWriteOnceDisk, "sr1", "11:1")}},
                     {{"LD:/devices/sr1", volumeRecord("sr1", {}, "11:1")}},
                     {{"PD:/devices/sr1", "LD:/devices/sr1"}},
                     {{"LD:/devices/sr1", "PD:/devices/sr1"}},
                     {},
                     nullptr});
    cases.push_back({"a floppy drive with its disk",
                     {{"PD:/devices/fd0", driveRecord(icFloppy, "fd0", "2:0")}},
                     {{"LD:/devices/fd0", volumeRecord("fd0", {}, "2:0")}},
                     {{"PD:/devices/fd0", "LD:/devices/fd0"}},
                     {{"LD:/devices/fd0", "PD:/devices/fd0"}},
                     {},
                     nullptr});
    DeviceInfo noFloppyPath = driveRecord(icFloppy, "fd1", "2:1");
    // The name 2:1 still matches the volume below, which leaves the missing node as the only
    // reason to drop the drive.
    noFloppyPath.FFloppyDIPaths.clear();
    cases.push_back({"a floppy drive without a node",
                     {{"PD:/devices/fd1", noFloppyPath}},
                     {{"LD:/devices/fd1", volumeRecord("fd1", {}, "2:1")}},
                     {},
                     {},
                     {"PD:/devices/fd1"},
                     "Unhandled number of FloppyDIPaths "});
    // A drive's volume must have exactly one node of its own.
    DeviceInfo twoVolumePaths = volumeRecord("sr0", {}, "11:0");
    twoVolumePaths.FVolumeDIPaths.insert("/dev/cdrom");
    // The name matches, but a volume with two nodes is not accepted, so the error is the one for a
    // volume not found rather than one about the number of nodes.
    cases.push_back({"a drive whose volume has two nodes",
                     {{"PD:/devices/sr0", driveRecord(icCDROM, "sr0", "11:0")}},
                     {{"LD:/devices/sr0", twoVolumePaths}},
                     {},
                     {},
                     {"PD:/devices/sr0"},
                     "Could not find volume for "});

    for (const TieCase& c : cases)
    {
        // One capture per case keeps the error count below from including lines of earlier cases.
        TestSupport::ScopedLogCapture capture;
        const VolumeTies ties = tieVolumesToDisks(c.disks, c.volumes);
        EXPECT_EQ(linksOf(ties.FDiskToVolume), c.diskToVolume) << c.name;
        EXPECT_EQ(linksOf(ties.FVolumeToDisk), c.volumeToDisk) << c.name;
        EXPECT_EQ(ties.FDroppedDisks, c.dropped) << c.name;
        size_t errors = 0;
        for (const auto& line : capture.lines())
            if (line.level == Log::levError)
            {
                ++errors;
                if (c.errorLine)
                {
                    // rfind with position 0 can match only at the very start, so this tests for a
                    // prefix; the text after it may differ from case to case.
                    EXPECT_EQ(line.message.rfind(c.errorLine, 0), 0u) << c.name << ": " << line.message;
                    EXPECT_NE(line.message.find("PDI="), std::string::npos) << c.name << ": " << line.message;
                }
            }
        // Also fails when a case that expects no error logs one, which the loop above counts
        // without checking its text.
        EXPECT_EQ(errors, c.errorLine ? 1u : 0u) << c.name;
    }
}

TEST(VolumeTies, ListsInTheOrderTheLinksWereFound)
{
    VolumeTies ties;
    // LD:2 goes in before LD:1 and must come out first, so the list is not sorted by value. The
    // entry for PD:b between them must not show up, and an unknown key gives an empty list.
    ties.FDiskToVolume = {{"PD:a", "LD:2"}, {"PD:b", "LD:9"}, {"PD:a", "LD:1"}};
    EXPECT_EQ(ties.volumesOf("PD:a"), (std::vector<std::string>{"LD:2", "LD:1"}));
    EXPECT_EQ(ties.volumesOf("PD:c"), std::vector<std::string>{});
    ties.FVolumeToDisk = {{"LD:1", "PD:a"}};
    EXPECT_EQ(ties.disksOf("LD:1"), std::vector<std::string>{"PD:a"});
}
