/*
 * Checks which interface classes a block node is given, by classifying nodes of a fake sysfs tree.
 * A test adds disks to the tree, sets the answers that do not come from sysfs in the fake query
 * object, and calls classesOf, which builds a fresh topology and classifier over both. Only the
 * tree and the answers last between calls, so a test can change one answer and classify the same
 * node again. Disks have to be added before that call, which throws for a name the tree does not
 * hold.
 */
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/NodeClassifier.h"
#include "devices/Linux/NodeQueries.h"

#include "tests/support/FakeSysfs.h"
#include "tests/support/SysfsParents.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

using namespace Devices;
using Devices::Linux::BlockTopology;
using Devices::Linux::NodeClassifier;
using TestSupport::disk;
using TestSupport::FakeSysfs;

namespace
{

// The answers the classifier gets besides sysfs, set by each case: no
// partition table or volume prober and no mount table behind them.
class FakeQueries : public Devices::Linux::NodeQueries
{
public:
    explicit FakeQueries(const std::string& root) : FRoot(root) {}

    const Platform::SysRoot& sysRoot() const override { return FRoot; }
    bool includeLoopDevices() const override { return FIncludeLoop; }
    int listPartitions(const std::string& nodePath, std::vector<Platform::PartitionEntry>& table) const override
    {
        // Tables are keyed by the full node path, as devPath() gives it, not by the bare kernel
        // name. A path without an entry answers like a node that may not be opened.
        const auto found = FTables.find(nodePath);
        if (found == FTables.end())
            return -EACCES;
        table = found->second;
        return 0;
    }
    int probeVolume(const std::string& nodePath, Platform::VolumeSignature& signature) const override
    {
        const auto found = FUsages.find(nodePath);
        if (found == FUsages.end())
            return -EACCES;
        // Only the usage is filled in; the rest of the signature stays as the caller passed it.
        signature.FUsage = found->second;
        return 0;
    }
    // Keyed by volume name, made from the device numbers, unlike the two maps above that go by
    // node path.
    bool isMounted(const std::string& volumeName) const override { return FMounted.count(volumeName) != 0; }

    Platform::SysRoot FRoot;
    bool FIncludeLoop = false;
    std::map<std::string, std::vector<Platform::PartitionEntry>> FTables;
    std::map<std::string, std::string> FUsages;
    std::set<std::string> FMounted;
};

class NodeClassifierTest : public ::testing::Test
{
protected:
    NodeClassifierTest() : FSys(FDir.path()), FQueries(FDir.path()) {}

    std::vector<EInterfaceClass> classesOf(const std::string& name)
    {
        const BlockTopology topology(FQueries.sysRoot());
        NodeClassifier classifier(FQueries, topology);
        // The node is looked up in the local topology, which therefore has to live until the
        // classes are returned by value.
        const Linux::BlockNode* node = topology.findByName(name);
        if (!node)
            throw std::runtime_error("no node " + name);
        return classifier.classesOf(*node);
    }

    // Declared first because members are built in this order and the other two take its path.
    TestSupport::TempDir FDir;
    FakeSysfs FSys;
    FakeQueries FQueries;
};

const std::string sataHost = TestSupport::SysfsParents::sataDevice(1);

TEST_F(NodeClassifierTest, WholeDiskIsAVolumeWhenMountedOrCarryingAFileSystem)
{
    FSys.addDisk(disk("sda", sataHost, 8, 0, 65536));
    const std::string node = FQueries.sysRoot().devPath("sda");
    const struct Case
    {
        const char* what;
        const char* usage; // null: the probe fails
        bool mounted;
        std::vector<EInterfaceClass> classes;
    } cases[] = {
        {"unreadable, unmounted", nullptr, false, {icDisk}},
        {"unreadable, mounted", nullptr, true, {icDisk, icVolume}},
        {"a file system", "filesystem", false, {icDisk, icVolume}},
        {"a RAID member", "raid", false, {icDisk}},
    };
    for (const Case& c : cases)
    {
        // Without clearing, the mount of the second case would last into the RAID case and make
        // that disk a volume too.
        FQueries.FUsages.clear();
        FQueries.FMounted.clear();
        if (c.usage)
            FQueries.FUsages[node] = c.usage;
        if (c.mounted)
            FQueries.FMounted.insert(Linux::volumeNameOf(8, 0));
        EXPECT_EQ(classesOf("sda"), c.classes) << c.what;
    }
}

// sdb2 spans two 512-byte units, as the kernel shows a DOS extended container.
TEST_F(NodeClassifierTest, ThePartitionTableDecidesWhatAnExtendedContainerIs)
{
    FSys.addDisk(disk("sdb", sataHost, 8, 16, 65536))
        .addPartition("sdb", "sdb1", 1, 8, 17, 2048, 16384)
        .addPartition("sdb", "sdb2", 2, 8, 18, 18432, 2)
        .addPartition("sdb", "sdb5", 5, 8, 21, 20480, 8192);
    const std::string node = FQueries.sysRoot().devPath("sdb");
    const std::vector<EInterfaceClass> volume = {icVolume};
    const std::vector<EInterfaceClass> none;
    const struct Case
    {
        const char* what;
        bool readable;
        // Has no effect when readable is false, since no table is stored then.
        bool extended; // what the table says of sdb2
        std::vector<EInterfaceClass> classes;
    } cases[] = {
        {"the table names it a container", true, true, none},
        {"the table names it a partition", true, false, volume},
        {"no table: its size alone", false, false, none},
    };
    for (const Case& c : cases)
    {
        FQueries.FTables.clear();
        // Starts and sizes repeat those in sysfs. Only FExtended varies, so with false the table
        // has to win over the telltale size of two units.
        if (c.readable)
            FQueries.FTables[node] = {{.FNumber = 1, .FStart = 2048, .FSize = 16384},
                                      {.FNumber = 2, .FStart = 18432, .FSize = 2, .FExtended = c.extended},
                                      {.FNumber = 5, .FStart = 20480, .FSize = 8192, .FLogical = true}};
        EXPECT_EQ(classesOf("sdb2"), c.classes) << c.what;
        // The neighbours must not change with the answer about sdb2: sdb1 stays a volume, and the
        // unmounted disk without a known usage stays a plain disk.
        EXPECT_EQ(classesOf("sdb1"), volume) << c.what;
        EXPECT_EQ(classesOf("sdb"), std::vector<EInterfaceClass>{icDisk}) << c.what;
    }
}

TEST_F(NodeClassifierTest, LoopDevicesCountOnlyWhenAskedFor)
{
    FSys.addDisk(disk("loop0", "", 7, 0, 2048));
    EXPECT_TRUE(classesOf("loop0").empty());
    // The tree stays the same; the flag alone turns the empty answer into a disk.
    FQueries.FIncludeLoop = true;
    EXPECT_EQ(classesOf("loop0"), std::vector<EInterfaceClass>{icDisk});
}

} // namespace
