/*
 * Sets up a partitioned disk in the constructor: image, table, loop device, kernel partitions,
 * nodes. The first step that fails stores its reason and returns, so FReady is set only when all
 * have succeeded.
 */
#include "tests/support/PartitionedLoop.h"

#include "tests/support/DiskImages.h"
#include "tests/support/PartitionNodes.h"

#include <chrono>

namespace TestSupport
{

PartitionedLoop::PartitionedLoop(const std::string& image, const Layout& layout) : FImage(image)
{
    if (layout.fill)
        layout.fill(FImage);
    else
        makeImage(FImage, layout.imageBytes);
    // The table must be in the image before the attach, whose partition scan reads it.
    if (!partitionImage(FImage, layout.table))
    {
        FReason = "sfdisk failed";
        return;
    }
    FLoop = std::make_unique<LoopDevice>(FImage, "--partscan");
    if (!FLoop->available())
    {
        FReason = FLoop->reason();
        return;
    }
    const std::string last = name() + "p" + std::to_string(layout.partitions);
    if (!waitForPartitions(disk(), last, std::chrono::seconds(5), &FListedByKernel))
    {
        FReason = "the kernel listed no partitions of " + disk();
        return;
    }
    // Nodes made before a failure stay in FNodes, and the destructor still removes them.
    for (int number = 1; number <= layout.partitions; ++number)
        if (!ensureBlockNode(name() + "p" + std::to_string(number), FNodes))
        {
            FReason = "no node for " + partition(number);
            return;
        }
    FReady = true;
}

PartitionedLoop::~PartitionedLoop()
{
    // Runs before the members are destroyed, so the nodes go while the loop device is still
    // attached.
    removeBlockNodes(FNodes);
}

} // namespace TestSupport
