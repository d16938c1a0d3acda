#pragma once

#include "core/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace Utils
{

// First-in first-out bytes kept in chunks of 4096 bytes or more, so that
// gathering output never copies what is already held.
class ByteQueue
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t size() const { return FTotal; }
    bool empty() const { return FTotal == 0; }

    // `count` writable bytes at the back, counted as held from now on; cut
    // what stays unfilled with truncate.
    uint8_t* appendSpace(size_t count);

    // `count` bytes from `offset` lying in one piece, gathering the chunks the
    // range spans into one. Null when `count` is 0 or fewer bytes are held.
    uint8_t* contiguous(size_t offset, size_t count);

    // The position of the first byte equal to `a` or `b`, or npos.
    size_t findFirstOf(uint8_t a, uint8_t b) const;
    // The byte at `index`, which must be below size().
    uint8_t at(size_t index) const;

    void consume(size_t count);
    void truncate(size_t count);
    void clear();

private:
    size_t FTotal = 0;
    size_t FChunkSize = 4096;
    std::deque<ByteBuffer> FChunks;
};

} // namespace Utils
