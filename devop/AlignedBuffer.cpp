#include "devop/AlignedBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace DevOp
{

AlignedBuffer::~AlignedBuffer()
{
    std::free(FData);
}

size_t AlignedBuffer::alignment()
{
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t{4096};
    }();
    return page;
}

bool AlignedBuffer::resize(size_t bytes)
{
    if (bytes == FSize)
        return true;
    uint8_t* fresh = nullptr;
    if (bytes > 0)
    {
        // Whole pages, like the page allocator the commands were designed for.
        const size_t page = std::max(bufferAlignment(), alignment());
        if (bytes > SIZE_MAX - page)
            return false;
        const size_t rounded = (bytes + page - 1) / page * page;
        void* memory = nullptr;
        if (posix_memalign(&memory, page, rounded) != 0)
            return false;
        fresh = static_cast<uint8_t*>(memory);
        std::memset(fresh, 0, rounded);
        if (FData)
            std::memcpy(fresh, FData, std::min(bytes, FSize));
    }
    std::free(FData);
    FData = fresh;
    FSize = bytes;
    return true;
}

} // namespace DevOp
