#pragma once

#include "core/ErrorCodes.h"

#include <cstdint>

class ObjectDescriber;

namespace Utils
{

// Reads a device or an image by logical block number and count.
class BlockReader
{
public:
    virtual ~BlockReader() = default;
    virtual uint64_t blockCount() const = 0;
    virtual uint32_t blockSize() const = 0;
    // The creator's preferred number of blocks per transfer; only carried.
    virtual uint32_t optimalBlockCount() const = 0;
    // The buffer holds count × blockSize bytes.
    virtual ErrorCodes::EResult read(uint64_t first, uint32_t count, void* buffer) = 0;

    virtual void describe(ObjectDescriber& d) const;
};

class BlockWriter
{
public:
    virtual ~BlockWriter() = default;
    virtual uint64_t blockCount() const = 0;
    virtual uint32_t blockSize() const = 0;
    virtual uint32_t optimalBlockCount() const = 0;
    virtual ErrorCodes::EResult write(uint64_t first, uint32_t count, const void* buffer) = 0;

    virtual void describe(ObjectDescriber& d) const;
};

// Whether blocks first .. first + count - 1 lie inside blockCount blocks; a
// request ending exactly at blockCount is inside. Never overflows.
inline bool isBlockRangeInside(uint64_t first, uint32_t count, uint64_t blockCount)
{
    return first <= blockCount && count <= blockCount - first;
}

} // namespace Utils
