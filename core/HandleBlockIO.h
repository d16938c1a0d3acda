#pragma once

#include "core/BlockIO.h"

#include <cstdint>

namespace Utils
{

// Block transfers at absolute positions of a file descriptor (a device node
// or an image file). The object owns the descriptor and closes it.
class HandleBlockReader : public BlockReader
{
public:
    HandleBlockReader(int handle, uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount);
    ~HandleBlockReader() override;
    HandleBlockReader(const HandleBlockReader&) = delete;
    HandleBlockReader& operator=(const HandleBlockReader&) = delete;

    uint64_t blockCount() const override { return FBlockCount; }
    uint32_t blockSize() const override { return FBlockSize; }
    uint32_t optimalBlockCount() const override { return FOptimalBlockCount; }
    // resOutOfBounds past blockCount, resIncompleteIO when the data ends early.
    ErrorCodes::EResult read(uint64_t first, uint32_t count, void* buffer) override;

    void describe(ObjectDescriber& d) const override;

private:
    int FHandle;
    uint32_t FBlockSize;
    uint64_t FBlockCount;
    uint32_t FOptimalBlockCount;
};

// The writer's destruction is the point where written blocks reach the
// device: it syncs before closing.
class HandleBlockWriter : public BlockWriter
{
public:
    HandleBlockWriter(int handle, uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount);
    ~HandleBlockWriter() override;
    HandleBlockWriter(const HandleBlockWriter&) = delete;
    HandleBlockWriter& operator=(const HandleBlockWriter&) = delete;

    uint64_t blockCount() const override { return FBlockCount; }
    uint32_t blockSize() const override { return FBlockSize; }
    uint32_t optimalBlockCount() const override { return FOptimalBlockCount; }
    ErrorCodes::EResult write(uint64_t first, uint32_t count, const void* buffer) override;

    void describe(ObjectDescriber& d) const override;

private:
    int FHandle;
    uint32_t FBlockSize;
    uint64_t FBlockCount;
    uint32_t FOptimalBlockCount;
};

} // namespace Utils
