#include "core/RandomAccessStreamBlockReader.h"

#include "core/ObjectDescriber.h"
#include "core/Streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Utils
{

using ErrorCodes::EResult;

RandomAccessStreamBlockReader::RandomAccessStreamBlockReader(RandomAccessStream& stream, uint32_t blockSize,
                                                             uint32_t optimalBlockCount, uint64_t beginOffset,
                                                             uint64_t endOffset)
    : FStream(stream), FOptimalBlockCount(optimalBlockCount), FBlockSize(blockSize), FBeginOffset(beginOffset),
      FEndOffset(endOffset)
{
    if (FEndOffset == 0)
        FEndOffset = static_cast<uint64_t>(std::max<int64_t>(stream.size(), 0)); // a failed size is an empty stream
    // A window that ends before it begins is empty rather than nearly 2^64 bytes long.
    FLength = FEndOffset > FBeginOffset ? FEndOffset - FBeginOffset : 0;
    if (FBlockSize > 0)
        FBlockCount = FLength / FBlockSize + (FLength % FBlockSize != 0 ? 1 : 0);
}

EResult RandomAccessStreamBlockReader::streamFailure(EResult withoutError) const
{
    const uint32_t error = FStream.lastError();
    return error != 0 ? ErrorCodes::mapErrno(static_cast<int>(error)) : withoutError;
}

EResult RandomAccessStreamBlockReader::read(uint64_t first, uint32_t count, void* buffer)
{
    if (!isBlockRangeInside(first, count, FBlockCount))
        return ErrorCodes::resOutOfBounds;
    // Inside the block count both stay below FLength + FBlockSize: no overflow.
    const uint64_t byteOffset = first * FBlockSize;
    const uint64_t byteCount = static_cast<uint64_t>(count) * FBlockSize;
    auto* bytes = static_cast<uint8_t*>(buffer);

    if (byteOffset >= FLength)
    {
        if (byteCount > 0)
            std::memset(bytes, 0, byteCount);
        return ErrorCodes::resOK;
    }

    const uint64_t position = FBeginOffset + byteOffset;
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        FStream.seek(static_cast<int64_t>(position), seekFromBegin) != static_cast<int64_t>(position))
        return streamFailure(ErrorCodes::resSeekError);

    const uint64_t inWindow = std::min(byteCount, FLength - byteOffset);
    // The stream moves at most 4 GiB - 1 per call.
    constexpr uint64_t piece = uint64_t(1) << 30;
    for (uint64_t done = 0; done < inWindow;)
    {
        const auto wanted = static_cast<uint32_t>(std::min(inWindow - done, piece));
        if (FStream.read(bytes + done, wanted) != wanted)
            return streamFailure(ErrorCodes::resIncompleteIO);
        done += wanted;
    }
    if (byteCount > inWindow)
        std::memset(bytes + inWindow, 0, byteCount - inWindow);
    return ErrorCodes::resOK;
}

void RandomAccessStreamBlockReader::describe(ObjectDescriber& d) const
{
    BlockReader::describe(d);
    d.field("FOptimalBlockCount", FOptimalBlockCount);
    d.field("FBlockSize", FBlockSize);
    d.field("FBlockCount", FBlockCount);
    d.field("FBeginOffset", FBeginOffset);
    d.field("FEndOffset", FEndOffset);
    d.field("FLength", FLength);
}

} // namespace Utils
