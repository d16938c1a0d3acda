#include "core/HandleBlockIO.h"

#include "core/ErrnoText.h"
#include "core/FullTransfer.h"
#include "core/Log.h"

#include <cerrno>
#include <limits>
#include <unistd.h>

namespace Utils
{

using ErrorCodes::EResult;

namespace
{

struct ByteRange
{
    uint64_t position;
    uint64_t length;
};

// The byte range of a block request, in 64 bits: a request of 4 GiB or more
// is moved whole instead of wrapping around to a short or empty transfer.
bool blockByteRange(uint64_t first, uint32_t count, uint32_t blockSize, uint64_t blockCount, ByteRange& range)
{
    if (!isBlockRangeInside(first, count, blockCount))
        return false;
    uint64_t end = 0;
    if (__builtin_mul_overflow(first, blockSize, &range.position) ||
        __builtin_mul_overflow(static_cast<uint64_t>(count), blockSize, &range.length) ||
        __builtin_add_overflow(range.position, range.length, &end) ||
        end > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    return true;
}

EResult transferResult(const TransferOutcome& outcome, uint64_t length)
{
    if (outcome.error != 0)
        return ErrorCodes::mapErrno(outcome.error);
    return outcome.transferred == length ? ErrorCodes::resOK : ErrorCodes::resIncompleteIO;
}

void describeBlockDevice(ObjectDescriber& d, int handle, uint32_t blockSize, uint64_t blockCount,
                         uint32_t optimalBlockCount)
{
    d.field("FHandle", handle);
    d.field("FBlockSize", blockSize);
    d.field("FBlockCount", blockCount);
    d.field("FOptimalBlockCount", optimalBlockCount);
}

} // namespace

HandleBlockReader::HandleBlockReader(int handle, uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount)
    : FHandle(handle), FBlockSize(blockSize), FBlockCount(blockCount), FOptimalBlockCount(optimalBlockCount)
{
}

HandleBlockReader::~HandleBlockReader()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
}

EResult HandleBlockReader::read(uint64_t first, uint32_t count, void* buffer)
{
    ByteRange range{};
    if (!blockByteRange(first, count, FBlockSize, FBlockCount, range))
        return ErrorCodes::resOutOfBounds;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const TransferOutcome outcome = transferFully(range.length, [&](uint64_t done, size_t piece) {
        return ::pread(FHandle, bytes + done, piece, static_cast<off_t>(range.position + done));
    });
    return transferResult(outcome, range.length);
}

void HandleBlockReader::describe(ObjectDescriber& d) const
{
    BlockReader::describe(d);
    describeBlockDevice(d, FHandle, FBlockSize, FBlockCount, FOptimalBlockCount);
}

HandleBlockWriter::HandleBlockWriter(int handle, uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount)
    : FHandle(handle), FBlockSize(blockSize), FBlockCount(blockCount), FOptimalBlockCount(optimalBlockCount)
{
}

HandleBlockWriter::~HandleBlockWriter()
{
    if (FHandle < 0)
        return;
    // EINVAL: the descriptor cannot be synced at all (a pipe, a character
    // device), which loses nothing.
    if (::fsync(FHandle) != 0 && errno != EINVAL)
    {
        const int error = errno;
        LOG_OBJECT(Log::levWarning, "Utils::HandleBlockWriter::~HandleBlockWriter")
            << "written blocks may not have reached the device: sync failed, errno " << errnoText(error);
    }
    ::close(FHandle);
    FHandle = -1;
}

EResult HandleBlockWriter::write(uint64_t first, uint32_t count, const void* buffer)
{
    ByteRange range{};
    if (!blockByteRange(first, count, FBlockSize, FBlockCount, range))
        return ErrorCodes::resOutOfBounds;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const TransferOutcome outcome = transferFully(range.length, [&](uint64_t done, size_t piece) {
        return ::pwrite(FHandle, bytes + done, piece, static_cast<off_t>(range.position + done));
    });
    return transferResult(outcome, range.length);
}

void HandleBlockWriter::describe(ObjectDescriber& d) const
{
    BlockWriter::describe(d);
    describeBlockDevice(d, FHandle, FBlockSize, FBlockCount, FOptimalBlockCount);
}

} // namespace Utils
