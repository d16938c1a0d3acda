#include "devices/Linux/NodeAccess.h"
#include "devices/Linux/BlockTopology.h"
#include "devices/Linux/SaturatingProduct.h"

#include "core/HandleBlockIO.h"

#include "core/ErrorCodes.h"
#include "platform/DeviceIo.h"
#include "platform/SysRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

namespace Devices::Linux
{

namespace
{

// Whether a descriptor open for writing belongs to a write-protected device;
// false when the node does not say (an image file).
bool reportsWriteProtection(int fd)
{
    int readOnly = 0;
    return Platform::deviceIo().ioctl(fd, BLKROGET, &readOnly) >= 0 && readOnly != 0;
}

NodeSize sizeFromSysfs(NodeSize size, const Platform::SysRoot& root, const std::string& sysPath,
                       const std::string& diskSysPath)
{
    uint64_t units = 0;
    if (const int result = root.readNumber(sysPath + "/size", units); result < 0)
    {
        size.FOutcome = NodeSize::nsNoSize;
        size.FSysfsError = -result;
        return size;
    }
    uint64_t logicalBlockSize = 0;
    if (root.readNumber(sysPath + "/queue/logical_block_size", logicalBlockSize) < 0)
        root.readNumber(diskSysPath + "/queue/logical_block_size", logicalBlockSize);
    if (logicalBlockSize == 0 || logicalBlockSize > UINT32_MAX)
    {
        size.FOutcome = NodeSize::nsInvalidSectorSize;
        return size;
    }
    if (units == 0)
    {
        size.FOutcome = NodeSize::nsNoMedium;
        return size;
    }
    size.FOutcome = NodeSize::nsSized;
    size.FBlockSize = static_cast<uint32_t>(logicalBlockSize);
    size.FBlockCount = saturatingProduct(units, sysfsUnit) / logicalBlockSize;
    return size;
}

// The sizes the kernel gives for an open node.
NodeSize measureOpenNode(const Platform::SysRoot& root, int fd, const std::string& sysPath,
                         const std::string& diskSysPath)
{
    Platform::DeviceIo& io = Platform::deviceIo();
    NodeSize size;
    uint64_t bytes = 0;
    int sectorSize = 0;
    const int sizeResult = io.ioctl(fd, BLKGETSIZE64, &bytes);
    const int sectorResult = sizeResult < 0 ? sizeResult : io.ioctl(fd, BLKSSZGET, &sectorSize);
    if (sizeResult < 0 || sectorResult < 0)
    {
        const int error = sizeResult < 0 ? -sizeResult : -sectorResult;
        if (ErrorCodes::isNotReadyError(error))
        {
            size.FOutcome = NodeSize::nsNoMedium;
            return size;
        }
        size.FQueryError = error;
        return sizeFromSysfs(size, root, sysPath, diskSysPath);
    }
    if (sectorSize <= 0)
    {
        size.FOutcome = NodeSize::nsInvalidSectorSize;
        return size;
    }
    if (bytes == 0)
    {
        size.FOutcome = NodeSize::nsNoMedium;
        return size;
    }
    size.FOutcome = NodeSize::nsSized;
    size.FBlockSize = static_cast<uint32_t>(sectorSize);
    size.FBlockCount = bytes / size.FBlockSize;
    return size;
}

} // namespace

NodeProbe probeNode(const Platform::SysRoot& root, const std::string& nodePath, const std::string& sysPath,
                    const std::string& diskSysPath)
{
    Platform::DeviceIo& io = Platform::deviceIo();
    NodeProbe probe;
    int fd = io.open(nodePath, O_RDWR | O_NONBLOCK);
    if (fd >= 0)
    {
        probe.FAccess.FRead = true;
        probe.FAccess.FWrite = !reportsWriteProtection(fd);
    }
    else
    {
        probe.FAccess.FRefusal = -fd;
        fd = io.open(nodePath, O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            probe.FAccess.FRead = true;
        else
            probe.FAccess.FRefusal = -fd;
    }
    if (fd >= 0)
    {
        probe.FSize = measureOpenNode(root, fd, sysPath, diskSysPath);
        io.close(fd);
        return probe;
    }
    const int readError = -fd;
    if (ErrorCodes::isNotReadyError(readError))
        probe.FSize.FOutcome = NodeSize::nsNoMedium;
    else
    {
        probe.FSize.FOpenError = readError;
        probe.FSize = sizeFromSysfs(probe.FSize, root, sysPath, diskSysPath);
    }
    fd = io.open(nodePath, O_PATH);
    if (fd < 0)
        probe.FAccess.FError = -fd;
    else
        io.close(fd);
    return probe;
}

ErrorCodes::EResult createNodeBlockReader(const std::string& nodePath, uint32_t blockSize, uint64_t blockCount,
                                          uint32_t optimalBlockCount, Utils::BlockReader** out)
{
    if (!out)
        return ErrorCodes::resInvalidParameter;
    const int fd = ::open(nodePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrorCodes::mapErrno(errno);
    *out = new Utils::HandleBlockReader(fd, blockSize, blockCount, optimalBlockCount);
    return ErrorCodes::resOK;
}

ErrorCodes::EResult createNodeBlockWriter(const std::string& nodePath, bool readOnly, uint32_t blockSize,
                                          uint64_t blockCount, uint32_t optimalBlockCount,
                                          Utils::BlockWriter** out)
{
    if (!out)
        return ErrorCodes::resInvalidParameter;
    if (readOnly)
        return ErrorCodes::resReadOnly;
    const int fd = ::open(nodePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return ErrorCodes::mapErrno(errno);
    *out = new Utils::HandleBlockWriter(fd, blockSize, blockCount, optimalBlockCount);
    return ErrorCodes::resOK;
}

} // namespace Devices::Linux
