/*
 * Checks which mount points of one volume come back, and in what order, when unmountOrder gets
 * mount table text and a device number. One test reads its table from a fixture file and checks
 * the order by path depth; the other writes a small table inline and passes a resolver that turns
 * source nodes into numbers.
 */
#include "devices/Linux/VolumeUnmount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string fixture(const std::string& name)
{
    // A file that does not open gives an empty string, so callers must test for that first.
    const char* dir = std::getenv("KIV_FIXTURES_DIR");
    std::ifstream in(std::string(dir ? dir : "../shared/fixtures") + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// btrfs shows an anonymous number on some systems and the real one on others;
// either way every mount of the volume comes out, the root last.
TEST(UnmountOrderTest, EveryMountOfTheVolumeDeepestFirstRootLast)
{
    const std::string table = fixture("mountinfo/util-linux_libmount_mountinfo_btrfs");
    ASSERT_FALSE(table.empty());
    const std::vector<std::string> order = Devices::Linux::unmountOrder(table, "259:3", {});
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order.back(), "/");
    for (size_t i = 1; i < order.size(); ++i)
    {
        // The root holds one slash, just as /mnt does, so it gets depth 0 to rank below the other
        // points.
        const auto depth = [](const std::string& p) { return p == "/" ? 0 : std::count(p.begin(), p.end(), '/'); };
        EXPECT_GE(depth(order[i - 1]), depth(order[i])) << order[i - 1] << " before " << order[i];
    }
}

TEST(UnmountOrderTest, AnonymousNumbersAreMatchedByTheirSourceNode)
{
    const std::string table = "30 1 0:45 / /mnt/data rw - btrfs /dev/sdz1 rw\n"
                              "31 1 0:46 / /mnt/other rw - btrfs /dev/sdy1 rw\n"
                              "32 30 0:45 /sub /mnt/data/x rw - btrfs /dev/sdz1 rw\n"
                              "33 1 8:1 /dir /srv/bind rw - ext4 /dev/sda1 rw\n"
                              "34 1 8:1 / /srv rw - ext4 /dev/sda1 rw\n"
                              "35 1 8:1 / /srv rw - ext4 /dev/sda1 rw\n";
    // With this the lines numbered 0:45 count as 8:17. /dev/sdy1 resolves to nothing, so 0:46 is
    // left out.
    const auto resolver = [](const std::string& node) { return node == "/dev/sdz1" ? std::string("8:17") : std::string(); };
    EXPECT_EQ(Devices::Linux::unmountOrder(table, "8:17", resolver), (std::vector<std::string>{"/mnt/data/x", "/mnt/data"}));
    // Bind mounts are kept and a point listed twice comes twice.
    EXPECT_EQ(Devices::Linux::unmountOrder(table, "8:1", resolver), (std::vector<std::string>{"/srv/bind", "/srv", "/srv"}));
    EXPECT_TRUE(Devices::Linux::unmountOrder(table, "8:2", resolver).empty());
}

} // namespace
