/*
 * Waits for a device's partitions to show up in sysfs and makes the /dev nodes that are missing.
 * The wait comes first, because ensureBlockNode takes the device numbers from the partition's
 * sysfs entry. The caller keeps the list of nodes made and hands it to removeBlockNodes at the
 * end.
 */
#include "tests/support/PartitionNodes.h"

#include "tests/support/DiskImages.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace TestSupport
{

namespace
{

bool partitionListed(const std::string& name)
{
    // Sysfs gives this attribute to partitions only, so a whole disk of that name does not count.
    return std::filesystem::exists("/sys/class/block/" + name + "/partition");
}

bool waitFor(const std::string& name, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!partitionListed(name))
    {
        // Tested after the look at sysfs, so a partition already listed succeeds even with no
        // patience left.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

bool waitForPartitions(const std::string& device, const std::string& lastPartition,
                       std::chrono::milliseconds patience, bool* listedByKernel)
{
    // The kernel's own scan may come late or not at all.
    const bool listed = waitFor(lastPartition, std::chrono::milliseconds(500));
    if (listedByKernel)
        *listedByKernel = listed;
    if (listed)
        return true;
    // The outcome of partx is not looked at; the second wait decides, with the full patience on
    // top of the first 500 ms.
    runQuietly("partx -a " + shellQuoted(device));
    return waitFor(lastPartition, patience);
}

bool ensureBlockNode(const std::string& name, std::vector<std::string>& created)
{
    const std::string node = "/dev/" + name;
    if (std::filesystem::exists(node))
        return true;
    std::ifstream in("/sys/class/block/" + name + "/dev");
    std::string numbers;
    std::getline(in, numbers);
    unsigned major = 0;
    unsigned minor = 0;
    // "259:3" gives both numbers; a missing sysfs file leaves the string empty and ends here.
    if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2)
        return false;
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0)
        return false;
    // Only nodes made here are recorded, so the removal leaves alone those that already stood.
    created.push_back(node);
    return true;
}

void removeBlockNodes(std::vector<std::string>& created)
{
    for (const std::string& node : created)
        ::unlink(node.c_str());
    created.clear();
}

} // namespace TestSupport
