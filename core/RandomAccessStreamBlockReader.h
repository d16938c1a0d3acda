#pragma once

#include "core/BlockIO.h"

#include <cstdint>

namespace Utils
{

class RandomAccessStream;

// Blocks of a byte window of a stream (an image file). The window's last
// block may be partial: its missing bytes read as zeros. The stream stays the
// creator's and must outlive the reader; every read seeks it first.
class RandomAccessStreamBlockReader : public BlockReader
{
public:
    // An endOffset of 0 means the stream's size.
    RandomAccessStreamBlockReader(RandomAccessStream& stream, uint32_t blockSize, uint32_t optimalBlockCount,
                                  uint64_t beginOffset, uint64_t endOffset);

    uint64_t blockCount() const override { return FBlockCount; }
    uint32_t blockSize() const override { return FBlockSize; }
    uint32_t optimalBlockCount() const override { return FOptimalBlockCount; }
    ErrorCodes::EResult read(uint64_t first, uint32_t count, void* buffer) override;

    void describe(ObjectDescriber& d) const override;

private:
    ErrorCodes::EResult streamFailure(ErrorCodes::EResult withoutError) const;

    RandomAccessStream& FStream;
    uint32_t FOptimalBlockCount;
    uint32_t FBlockSize;
    uint64_t FBlockCount = 0;
    uint64_t FBeginOffset;
    uint64_t FEndOffset;
    uint64_t FLength = 0;
};

} // namespace Utils
