#pragma once

#include <cstddef>
#include <cstdint>

namespace Utils
{

// A growable byte area with free room at both ends: bytes are taken from the
// front without moving the rest, and room is made at the back.
class ByteBuffer
{
public:
    // Allocates exactly `capacity` bytes; no bytes are in use.
    explicit ByteBuffer(size_t capacity = 0);
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // Room for `count` more bytes after those in use, which now include it.
    // Uses the free room at the back, else moves the bytes in use to the
    // start of the storage, else grows the storage. Pointers into the buffer
    // taken earlier are invalid afterwards.
    uint8_t* append(size_t count);

    // Grows the storage to at least `capacity` bytes (four times the old size,
    // repeatedly), keeping the bytes in use.
    void reserve(size_t capacity);

    // Drops `count` bytes from the front (all when there are fewer); an
    // emptied buffer starts again at the start of its storage.
    void consume(size_t count);
    // Keeps the first `count` bytes in use; never adds any.
    void truncate(size_t count);
    void clear() { FDataBegin = FDataEnd = FBegin; }

    uint8_t* data() { return FDataBegin; }
    const uint8_t* data() const { return FDataBegin; }
    size_t size() const { return static_cast<size_t>(FDataEnd - FDataBegin); }
    bool empty() const { return FDataEnd == FDataBegin; }
    size_t capacity() const { return static_cast<size_t>(FEnd - FBegin); }

private:
    uint8_t* FBegin;
    uint8_t* FEnd;
    uint8_t* FDataBegin;
    uint8_t* FDataEnd;
};

} // namespace Utils
