#pragma once

#include "app/Operation/Operation.h"
#include "devop/AlignedBuffer.h"

#include <cstdint>
#include <memory>

class ObjectDescriber;

namespace Operations
{

// The blocks one request of a wipe, a backup or a restore moves.
inline constexpr uint32_t blocksPerRequest = 1024;

// Block reads and writes on the descriptor the worker opened with O_DIRECT.
class OperationIO : public Operation
{
public:
    void exportVariables(Translation::VariableSet& variables) const override;
    void describe(ObjectDescriber& d) const;

    // n / block count, 0 for no blocks.
    float blockFraction(uint64_t blockNumber) const;

    uint64_t getBlockCount() const { return FBlockCount; }
    uint32_t getBlockSize() const { return FBlockSize; }
    uint8_t* bufferData() { return FBuffer->data(); }
    size_t bufferSize() const { return FBuffer->size(); }

    // One whole positioned transfer between the start of the buffer and
    // `blockCount` blocks at `blockAddress`: a transfer cut short is
    // resIncompleteIO, never success.
    ErrorCodes::EResult doRead(int device, uint64_t blockAddress, uint32_t blockCount);
    // The same into another buffer, aligned as ioAlignment says.
    ErrorCodes::EResult doRead(int device, uint64_t blockAddress, uint32_t blockCount, DevOp::AlignedBuffer& target);
    ErrorCodes::EResult doWrite(int device, uint64_t blockAddress, uint32_t blockCount);
    // The same from another buffer, aligned as ioAlignment says.
    ErrorCodes::EResult doWrite(int device, uint64_t blockAddress, uint32_t blockCount, DevOp::AlignedBuffer& source);

protected:
    OperationIO(OperationKind kind, const std::string& deviceIdentifier);

    // Zero-filled and aligned for O_DIRECT to ioAlignment.
    bool sizeBuffer(size_t bytes);
    // What O_DIRECT needs of a buffer's start: max(4096, block size).
    size_t ioAlignment() const;

    uint64_t FBlockCount = 0;
    uint32_t FBlockSize = 0;

private:
    ErrorCodes::EResult transfer(bool write, int device, uint64_t blockAddress, uint32_t blockCount,
                                 DevOp::AlignedBuffer& buffer);

    std::unique_ptr<DevOp::AlignedBuffer> FBuffer;
};

} // namespace Operations
