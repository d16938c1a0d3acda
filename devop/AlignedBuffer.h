#pragma once

#include <cstddef>
#include <cstdint>

namespace DevOp
{

// A page-aligned, zero-initialised command data buffer: the kernel may map
// pass-through data straight into user pages when the buffer is aligned.
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    // Start address a multiple of `alignment` (a power of two, at least the
    // pointer size), for direct I/O buffers that need more than a page.
    explicit AlignedBuffer(size_t alignment) : FAlignment(alignment) {}
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    // New size in bytes (0 releases the memory). The old content is kept up to
    // the smaller size and new bytes read zero. When the memory cannot be had
    // the old buffer stays as it was and false is returned.
    bool resize(size_t bytes);

    uint8_t* data() { return FData; }
    const uint8_t* data() const { return FData; }
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

    static size_t alignment();
    size_t bufferAlignment() const { return FAlignment ? FAlignment : alignment(); }

private:
    uint8_t* FData = nullptr;
    size_t FSize = 0;
    size_t FAlignment = 0; // 0: the page
};

} // namespace DevOp
