#include "devices/Linux/VirtualDeviceImpl.h"

#include "core/Paths.h"
#include "core/RandomAccessStreamBlockReader.h"

namespace Devices::Linux
{

VirtualDeviceImpl::VirtualDeviceImpl(DeviceManager* manager, const std::string& fileName, uint64_t beginOffset,
                                     uint64_t endOffset, uint32_t blockSize)
    : FManager(manager), FImage(fileName), FFileName(fileName), FBeginOffset(beginOffset), FEndOffset(endOffset),
      FBlockSize(blockSize)
{
    FImage.open(false, false);
    if (FEndOffset == FBeginOffset && FImage.isOpen())
    {
        const int64_t size = FImage.size();
        if (size >= 0)
            FEndOffset = static_cast<uint64_t>(size);
    }
    // As the reader counts: no sum that could wrap near 2^64.
    if (FBlockSize > 0 && FEndOffset > FBeginOffset)
    {
        const uint64_t length = FEndOffset - FBeginOffset;
        FBlockCount = length / FBlockSize + (length % FBlockSize != 0 ? 1 : 0);
    }
}

ErrorCodes::EResult VirtualDeviceImpl::createBlockReader(Utils::BlockReader** out)
{
    if (!FImage.isOpen())
        return ErrorCodes::resNotReady;
    // The reader takes an end of 0 for the stream's size, which may have grown
    // since the add; an empty window is handed on as one that starts where it
    // ends, away from 0, so it stays empty.
    const bool emptyAtZero = FEndOffset == 0;
    *out = new Utils::RandomAccessStreamBlockReader(FImage, FBlockSize, optimalBlockCount,
                                                    emptyAtZero ? 1 : FBeginOffset, emptyAtZero ? 1 : FEndOffset);
    return ErrorCodes::resOK;
}

ErrorCodes::EResult VirtualDeviceImpl::createBlockWriter(Utils::BlockWriter**)
{
    return ErrorCodes::resAccessDenied;
}

bool VirtualDeviceImpl::containsPath(const char* path) const
{
    if (!path)
        return false;
    std::string normalised(path);
    Files::normalizeSeparators(normalised);
    return normalised == FFileName;
}

} // namespace Devices::Linux
