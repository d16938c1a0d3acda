#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace TestSupport
{

// Waits until the kernel lists the partition ("loop3p2") in sysfs; after a
// short wait asks partx to add the partitions of `device`. `listedByKernel`
// tells whether the kernel listed it without partx.
bool waitForPartitions(const std::string& device, const std::string& lastPartition,
                       std::chrono::milliseconds patience, bool* listedByKernel = nullptr);

// Without udev or devtmpfs nobody makes the partition nodes: makes the node
// from the numbers sysfs gives and records it in `created` for removal.
bool ensureBlockNode(const std::string& name, std::vector<std::string>& created);

// Removes the recorded nodes.
void removeBlockNodes(std::vector<std::string>& created);

} // namespace TestSupport
