#include "core/PointerRandomAccessStream.h"

#include "core/ObjectDescriber.h"

#include <algorithm>
#include <cstring>

namespace Utils
{

namespace
{

// base + delta, clamped to 0 .. limit, without overflowing on the way.
uint64_t moveClamped(uint64_t base, int64_t delta, uint64_t limit)
{
    if (delta >= 0)
    {
        const auto forward = static_cast<uint64_t>(delta);
        return base >= limit || forward >= limit - base ? limit : base + forward;
    }
    // The magnitude of a negative value, INT64_MIN included.
    const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
    return std::min(base > back ? base - back : 0, limit);
}

} // namespace

PointerRandomAccessStream::PointerRandomAccessStream(void* data, uint64_t size, bool writable)
    : FData(static_cast<uint8_t*>(data)), FSize(size), FWritable(writable)
{
}

PointerRandomAccessStream::PointerRandomAccessStream(const void* data, uint64_t size)
    : FData(static_cast<uint8_t*>(const_cast<void*>(data))), FSize(size), FWritable(false)
{
}

uint32_t PointerRandomAccessStream::read(void* buffer, uint32_t count)
{
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(count, bytesLeft()));
    if (length > 0)
        std::memcpy(buffer, FData + FPosition, length);
    FPosition += length;
    return length;
}

uint32_t PointerRandomAccessStream::write(const void* buffer, uint32_t count)
{
    if (!FWritable)
        return 0;
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(count, bytesLeft()));
    if (length > 0)
        std::memcpy(FData + FPosition, buffer, length);
    FPosition += length;
    return length;
}

int64_t PointerRandomAccessStream::seek(int64_t offset, int whence)
{
    switch (whence)
    {
    case seekFromBegin: FPosition = moveClamped(0, offset, FSize); break;
    case seekFromCurrent: FPosition = moveClamped(FPosition, offset, FSize); break;
    case seekFromEnd:
        // size - offset: a negative offset would lead past the end, which clamps to it.
        FPosition = offset <= 0 ? FSize : FSize - std::min(static_cast<uint64_t>(offset), FSize);
        break;
    default: break;
    }
    return static_cast<int64_t>(FPosition);
}

void PointerRandomAccessStream::describe(ObjectDescriber& d) const
{
    RandomAccessStream::describe(d);
    d.field("FData", static_cast<const void*>(FData));
    d.field("FSize", FSize);
    d.field("FPosition", FPosition);
    d.field("FWritable", FWritable);
}

} // namespace Utils
