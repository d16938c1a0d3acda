#pragma once

#include "core/ErrorCodes.h"
#include "devices/Linux/LoopMapping.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// Where a volume lies on its disk, in bytes, as sysfs tells it: a
// partition's start and size; start 0 for a node that is no partition.
struct NodePlacement
{
    uint64_t start = 0;
    uint64_t length = 0;
    bool operator==(const NodePlacement&) const = default;
};

// The device a run was queued for, as far as the kernel can be asked about
// it again once the node is open.
struct ExpectedNode
{
    std::string node;
    // The disk sequence of its identifier: the same number means the same
    // disk or medium.
    std::optional<uint64_t> diskSequence;
    // A volume's place on its disk when it was queued: repartitioning keeps
    // the disk's sequence.
    std::optional<NodePlacement> placement;
    // A loop device's mapping (of its disk, for a partition) when it was
    // queued: a remap keeps the disk's sequence.
    std::optional<LoopMapping> loop;
    // Compared only where there is no sequence, since nothing else tells a
    // disk from another under the same name then; 0 and empty texts for
    // what was not known.
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    std::string model;
    std::string serial;
};

// The placement of the node at `sysPath` as sysfs tells it now; none when
// sysfs has no size for it.
std::optional<NodePlacement> readPlacement(const Platform::SysRoot& root, const std::string& sysPath);

// The sysfs path of the node an open descriptor refers to; 0 or -errno
// (-ENOTBLK for a descriptor of no block device).
int sysPathOfOpenNode(const Platform::SysRoot& root, int fd, std::string& sysPath);

// What stands at a node instead of the device chosen.
enum ENodeFinding : int32_t
{
    // The device chosen, or the kernel could not be asked.
    nfChosen = 0,
    // Another disk or medium under the name.
    nfAnotherDisk = 1,
    // No disk or medium at all: a loop device detached, a reader emptied.
    nfNoDisk = 2,
};

// Whether the open descriptor `fd`, opened on expected.node, refers to the
// device the run was queued for: resOK; resNotReady with `found` telling
// another disk or none there (logged with what differs); resNotReady with
// nfChosen when the kernel could not be asked (logged with why). Nothing is
// read from the device but what the kernel knows of it, and, where there is
// no disk sequence, the drive's own names.
ErrorCodes::EResult confirmNode(const Platform::SysRoot& root, int fd, const ExpectedNode& expected,
                                ENodeFinding& found);

// Whether a node holds no disk or medium now: it cannot be opened for want of
// one (ENOENT, ENXIO, ENODEV, ENOMEDIUM), or the kernel gives it no size.
bool nodeHoldsNoDisk(const std::string& node);

} // namespace Devices::Linux
