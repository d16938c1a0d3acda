#include "core/Streams.h"

namespace Utils
{

bool RandomAccessStream::moreAvailable()
{
    return static_cast<uint64_t>(tell()) < static_cast<uint64_t>(size());
}

int64_t RandomAccessStream::skip(uint32_t count)
{
    const int64_t before = tell();
    seek(count, seekFromCurrent);
    return tell() - before;
}

void RandomAccessStream::describe(ObjectDescriber&) const
{
}

} // namespace Utils
