#pragma once

#include "core/BlockIO.h"
#include "core/ErrorCodes.h"

#include <cstdint>
#include <string>

namespace Platform
{
class SysRoot;
}

namespace Devices::Linux
{

// What opening a device node showed. Disks and volumes are probed alike.
struct NodeAccess
{
    bool FRead = false;
    bool FWrite = false;
    // The errno of the last open when the node could not be opened in any way;
    // 0 when it could.
    int FError = 0;
    // Why less than reading and writing was granted: the errno of the
    // read-only open when the node could not be read, else of the read-write
    // open; 0 when both were granted or the node itself reports write
    // protection. It tells a refusal for want of rights from a busy, locked
    // or read-only device.
    int FRefusal = 0;

    bool opened() const { return FError == 0; }
};

// The size of what a block node holds.
struct NodeSize
{
    enum EOutcome
    {
        nsSized,             // block size and count are known
        nsNoMedium,          // nothing in the drive, or a size of 0
        nsInvalidSectorSize, // a sector size of 0 (or one beyond 32 bits)
        nsNoSize,            // neither the node nor sysfs gave a size
    };

    EOutcome FOutcome = nsNoSize;
    uint32_t FBlockSize = 0;
    uint64_t FBlockCount = 0;
    // Why the node itself was not asked (it could not be opened) or did not
    // answer, so that sysfs was read instead; 0 when it was not needed.
    int FOpenError = 0;
    int FQueryError = 0;
    // Why sysfs had no size either (nsNoSize).
    int FSysfsError = 0;

    bool sized() const { return FOutcome == nsSized; }
};

// Both at once.
struct NodeProbe
{
    NodeAccess FAccess;
    NodeSize FSize;
};

// Opens the node for reading and writing, then for reading only, then
// without any access (does the node exist at all?), through the device seam:
// a real open, since only the kernel knows what it grants. A node that opens
// for writing but reports itself write-protected has no write access. The
// same descriptor gives the logical sector size (the block size) and the byte
// size (BLKSSZGET, BLKGETSIZE64). When the node cannot be opened for reading
// (no privileges) or does not answer (an image file standing in for it),
// sysfs knows them too: `size` in 512-byte units whatever the sector size,
// and queue/logical_block_size of the node or else of its disk. One open in
// all, closed again before returning.
NodeProbe probeNode(const Platform::SysRoot& root, const std::string& nodePath, const std::string& sysPath,
                    const std::string& diskSysPath);

// Block readers and writers over the node, for disks and volumes alike. They
// transfer with the descriptor's own pread and pwrite, so the node is opened
// by the kernel directly. A read-only node gets no writer (resReadOnly).
ErrorCodes::EResult createNodeBlockReader(const std::string& nodePath, uint32_t blockSize, uint64_t blockCount,
                                          uint32_t optimalBlockCount, Utils::BlockReader** out);
ErrorCodes::EResult createNodeBlockWriter(const std::string& nodePath, bool readOnly, uint32_t blockSize,
                                          uint64_t blockCount, uint32_t optimalBlockCount,
                                          Utils::BlockWriter** out);

} // namespace Devices::Linux
