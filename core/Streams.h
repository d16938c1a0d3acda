#pragma once

#include <cstdint>

class ObjectDescriber;

namespace Utils
{

// Bytes read one after the other, from a file or from memory.
class SequentialInStream
{
public:
    virtual ~SequentialInStream() = default;
    virtual bool moreAvailable() = 0;
    // The number of bytes delivered; fewer than asked at the end or on failure.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // The distance really moved forward.
    virtual int64_t skip(uint32_t count) = 0;
};

class SequentialOutStream
{
public:
    virtual ~SequentialOutStream() = default;
    // The number of bytes written; fewer than asked on failure.
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    virtual bool isWritable() const = 0;
};

class SequentialDuplexStream : public SequentialInStream, public SequentialOutStream
{
};

// Whence values of seek.
inline constexpr int seekFromBegin = 0;
inline constexpr int seekFromCurrent = 1;
inline constexpr int seekFromEnd = 2;

// A stream with a position that can be moved and a size. Failures give -1
// (positions), false or a short count, and leave the system error in lastError.
class RandomAccessStream : public SequentialDuplexStream
{
public:
    // tell is below size, compared unsigned: a failed tell (-1) is never "more".
    bool moreAvailable() override;
    // Moves forward by seeking from the current position.
    int64_t skip(uint32_t count) override;

    virtual int64_t tell() = 0;
    virtual int64_t size() = 0;
    // Returns the new position.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    virtual bool truncate(uint64_t newSize) = 0;
    // The system error (errno) of the last operation, 0 after a success.
    virtual uint32_t lastError() const = 0;

    virtual void describe(ObjectDescriber& d) const;
};

} // namespace Utils
