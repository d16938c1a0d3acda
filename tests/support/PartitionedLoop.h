#pragma once

#include "tests/support/LoopDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport
{

// The partitions of a PartitionedLoop: by default the layout most tests use,
// a Linux partition at sector 2048 for 32768 sectors (16 MiB) and a FAT one
// at 34816 for 96256 (the rest of 64 MiB).
struct PartitionLayout
{
    // The table in sfdisk's script syntax, and how many partitions it makes.
    std::string table = "label: dos\nstart=2048,size=32768,type=83\nstart=34816,size=96256,type=c\n";
    int partitions = 2;
    // A sparse image of this size, unless `fill` writes the image.
    uint64_t imageBytes = 64u << 20;
    std::function<void(const std::string& image)> fill{};
};

// A loop device over an image with a DOS partition table, attached with
// partition scanning; nodes are made for partitions that got none, and removed
// again at the end. Tests check available() first and fail or skip with
// reason() when it is false.
class PartitionedLoop
{
public:
    // The default layout's partitions in bytes.
    static constexpr uint64_t firstStart = 2048 * 512ull;
    static constexpr uint64_t firstSize = 32768 * 512ull;
    static constexpr uint64_t secondStart = 34816 * 512ull;
    static constexpr uint64_t secondSize = 96256 * 512ull;

    using Layout = PartitionLayout;

    explicit PartitionedLoop(const std::string& image, const Layout& layout = {});
    ~PartitionedLoop();
    PartitionedLoop(const PartitionedLoop&) = delete;
    PartitionedLoop& operator=(const PartitionedLoop&) = delete;

    bool available() const { return FReady; }
    const std::string& reason() const { return FReason; }
    const std::string& image() const { return FImage; }
    // The whole disk's node, such as /dev/loop3, and its name, "loop3".
    const std::string& disk() const { return FLoop->path(); }
    std::string name() const { return disk().substr(5); }
    std::string partition(int number) const { return disk() + "p" + std::to_string(number); }
    // Whether the kernel listed the partitions by itself, before partx was
    // asked to add them.
    bool listedByKernel() const { return FListedByKernel; }

private:
    std::string FImage;
    std::unique_ptr<LoopDevice> FLoop;
    std::vector<std::string> FNodes;
    bool FListedByKernel = false;
    bool FReady = false;
    std::string FReason;
};

} // namespace TestSupport
