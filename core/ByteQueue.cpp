#include "core/ByteQueue.h"

#include <algorithm>
#include <cstring>

namespace Utils
{

uint8_t* ByteQueue::appendSpace(size_t count)
{
    FTotal += count;
    if (!FChunks.empty())
    {
        ByteBuffer& last = FChunks.back();
        if (last.capacity() >= last.size() + count)
            return last.append(count);
        if (last.size() + count <= FChunkSize)
        {
            last.reserve(FChunkSize);
            return last.append(count);
        }
    }
    FChunks.emplace_back(std::max(FChunkSize, count));
    return FChunks.back().append(count);
}

uint8_t* ByteQueue::contiguous(size_t offset, size_t count)
{
    if (count == 0 || offset > FTotal || count > FTotal - offset)
        return nullptr;

    size_t index = 0;
    while (offset >= FChunks[index].size())
        offset -= FChunks[index++].size();

    const size_t needed = offset + count;
    if (needed > FChunks[index].size())
    {
        if (FChunks[index].capacity() < needed)
            FChunks[index].reserve(4 * needed);
        // Erasing inside a deque invalidates references: index afresh each time.
        while (FChunks[index].size() < needed)
        {
            const size_t moved = FChunks[index + 1].size();
            std::memcpy(FChunks[index].append(moved), FChunks[index + 1].data(), moved);
            FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(index + 1));
        }
    }
    return FChunks[index].data() + offset;
}

size_t ByteQueue::findFirstOf(uint8_t a, uint8_t b) const
{
    size_t position = 0;
    for (const ByteBuffer& chunk : FChunks)
    {
        const uint8_t* begin = chunk.data();
        const uint8_t* end = begin + chunk.size();
        const uint8_t* found = std::find_if(begin, end, [a, b](uint8_t c) { return c == a || c == b; });
        if (found != end)
            return position + static_cast<size_t>(found - begin);
        position += chunk.size();
    }
    return npos;
}

uint8_t ByteQueue::at(size_t index) const
{
    for (const ByteBuffer& chunk : FChunks)
    {
        if (index < chunk.size())
            return chunk.data()[index];
        index -= chunk.size();
    }
    return 0;
}

void ByteQueue::consume(size_t count)
{
    if (count >= FTotal)
    {
        clear();
        return;
    }
    FTotal -= count;
    while (count >= FChunks.front().size())
    {
        count -= FChunks.front().size();
        FChunks.pop_front();
    }
    FChunks.front().consume(count);
}

void ByteQueue::truncate(size_t count)
{
    if (count >= FTotal)
        return;
    FTotal = count;
    size_t index = 0;
    while (count > FChunks[index].size())
        count -= FChunks[index++].size();
    FChunks[index].truncate(count);
    FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(index + 1), FChunks.end());
}

void ByteQueue::clear()
{
    FChunks.clear();
    FTotal = 0;
}

} // namespace Utils
