/*
 * Moves whole runs of blocks between a device descriptor and an aligned buffer, at byte positions
 * worked out from block numbers. The reads and writes all end in one transfer routine, which
 * checks range and buffer size before it touches the device and turns an errno or a short count
 * into a result code. Block size and block count start at 0 and are not set here, so a derived
 * class has to fill them in, and size the buffer, before a transfer moves anything.
 */
#include "app/Operation/OperationIO.h"

#include "core/ErrnoText.h"
#include "core/FullTransfer.h"
#include "core/Log.h"
#include "core/ObjectDescriber.h"
#include "platform/DeviceIo.h"
#include "translation/VariableSet.h"

#include <algorithm>
#include <limits>

namespace Operations
{

using ErrorCodes::EResult;

OperationIO::OperationIO(OperationKind kind, const std::string& deviceIdentifier) : Operation(kind, deviceIdentifier), FBuffer(std::make_unique<DevOp::AlignedBuffer>())
{
}

void OperationIO::exportVariables(Translation::VariableSet& variables) const
{
    Operation::exportVariables(variables);
    variables.set("OperationBlockCount", FBlockCount);
}

void OperationIO::describe(ObjectDescriber& d) const
{
    d.field("FBlockCount", FBlockCount);
    d.field("FBlockSize", FBlockSize);
}

float OperationIO::blockFraction(uint64_t blockNumber) const
{
    if (FBlockCount == 0)
        return 0.0f;
    // Divided as doubles, since a float cannot hold large block numbers exactly; block 512 of 2048
    // gives 0.25. Nothing is clamped: a number above the block count gives more than 1.
    return static_cast<float>(static_cast<double>(blockNumber) / static_cast<double>(FBlockCount));
}

size_t OperationIO::ioAlignment() const
{
    return std::max<size_t>(4096, FBlockSize);
}

bool OperationIO::sizeBuffer(size_t bytes)
{
    const size_t alignment = ioAlignment();
    // The alignment is fixed when a buffer is built, so a stricter need takes a new one. It is
    // brought to the old size before the swap: if that fails, the old buffer stays in place. The
    // old contents are not carried over.
    if (FBuffer->bufferAlignment() < alignment)
    {
        auto aligned = std::make_unique<DevOp::AlignedBuffer>(alignment);
        if (!aligned->resize(FBuffer->size()))
            return false;
        FBuffer = std::move(aligned);
    }
    return FBuffer->resize(bytes);
}

EResult OperationIO::doRead(int device, uint64_t blockAddress, uint32_t blockCount)
{
    return transfer(false, device, blockAddress, blockCount, *FBuffer);
}

EResult OperationIO::doRead(int device, uint64_t blockAddress, uint32_t blockCount, DevOp::AlignedBuffer& target)
{
    return transfer(false, device, blockAddress, blockCount, target);
}

EResult OperationIO::doWrite(int device, uint64_t blockAddress, uint32_t blockCount)
{
    return transfer(true, device, blockAddress, blockCount, *FBuffer);
}

EResult OperationIO::doWrite(int device, uint64_t blockAddress, uint32_t blockCount, DevOp::AlignedBuffer& source)
{
    return transfer(true, device, blockAddress, blockCount, source);
}

EResult OperationIO::transfer(bool write, int device, uint64_t blockAddress, uint32_t blockCount,
                              DevOp::AlignedBuffer& source)
{
    const char* function = write ? "OperationIO::doWrite" : "OperationIO::doRead";
    const char* verb = write ? "Write " : "Read ";
    // Widened before multiplying: 1048576 blocks of 4096 bytes are 2^32 bytes, which 32 bits would
    // wrap to 0.
    const uint64_t length = uint64_t(blockCount) * FBlockSize;
    constexpr uint64_t offsetLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Dividing the limit keeps the check itself from overflowing, and the test for 0 guards the
    // division. With 512-byte blocks the highest address let through is 2^54 - 1.
    if (FBlockSize != 0 && blockAddress > offsetLimit / FBlockSize)
    {
        LOG_OBJECT(Log::levWarning, function) << "Seek " << blockAddress << " * " << FBlockSize << ": out of range";
        return ErrorCodes::resInvalidParameter;
    }
    const uint64_t position = blockAddress * FBlockSize;
    // Cannot wrap below zero, because the check above keeps the position within the limit.
    if (length > offsetLimit - position)
    {
        LOG_OBJECT(Log::levWarning, function) << "Seek " << position << "," << length << ": out of range";
        return ErrorCodes::resInvalidParameter;
    }
    if (length > source.size())
    {
        LOG_OBJECT(Log::levWarning, function)
            << verb << position << "," << length << ": larger than the buffer of " << source.size();
        return ErrorCodes::resInvalidParameter;
    }
    Platform::DeviceIo& io = Platform::deviceIo();
    uint8_t* buffer = source.data();
    const Utils::TransferOutcome outcome = Utils::transferFully(length, [&](uint64_t done, size_t piece) -> ssize_t {
        // Device offset and buffer pointer advance by the same count, so a piece after a partial
        // one continues where that one stopped.
        const auto offset = static_cast<int64_t>(position + done);
        return write ? io.pwrite(device, buffer + done, piece, offset) : io.pread(device, buffer + done, piece, offset);
    });
    if (outcome.error != 0)
    {
        LOG_OBJECT(Log::levWarning, function)
            << verb << position << "," << length << ": " << Utils::errnoText(outcome.error);
        return ErrorCodes::mapErrno(outcome.error);
    }
    if (outcome.transferred < length)
    {
        LOG_OBJECT(Log::levWarning, function) << verb << position << "," << length << ": only "
                                              << outcome.transferred << " bytes moved";
        return ErrorCodes::resIncompleteIO;
    }
    return ErrorCodes::resOK;
}

} // namespace Operations
