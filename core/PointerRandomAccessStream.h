#pragma once

#include "core/Streams.h"

#include <cstdint>

namespace Utils
{

// A stream over a block of memory that the creator keeps alive. It never
// grows and never fails: reads, writes and seeks are clamped into the block.
class PointerRandomAccessStream : public RandomAccessStream
{
public:
    PointerRandomAccessStream(void* data, uint64_t size, bool writable);
    // Read-only.
    PointerRandomAccessStream(const void* data, uint64_t size);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    bool isWritable() const override { return FWritable; }

    int64_t tell() override { return static_cast<int64_t>(FPosition); }
    int64_t size() override { return static_cast<int64_t>(FSize); }
    // Whence 2 counts the offset back from the end (10 lands 10 bytes before
    // it); any other unknown whence keeps the position.
    int64_t seek(int64_t offset, int whence) override;
    bool truncate(uint64_t) override { return false; }
    uint32_t lastError() const override { return 0; }

    void describe(ObjectDescriber& d) const override;

private:
    uint64_t bytesLeft() const { return FSize - FPosition; }

    // Only written through when FWritable, i.e. when it came in as non-const.
    uint8_t* FData;
    uint64_t FSize;
    uint64_t FPosition = 0;
    bool FWritable;
};

} // namespace Utils
