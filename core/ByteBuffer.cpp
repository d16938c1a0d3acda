#include "core/ByteBuffer.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace Utils
{

ByteBuffer::ByteBuffer(size_t capacity) : FBegin(new uint8_t[capacity])
{
    FEnd = FBegin + capacity;
    FDataBegin = FDataEnd = FBegin;
}

ByteBuffer::~ByteBuffer()
{
    delete[] FBegin;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : FBegin(std::exchange(other.FBegin, nullptr)), FEnd(std::exchange(other.FEnd, nullptr)),
      FDataBegin(std::exchange(other.FDataBegin, nullptr)), FDataEnd(std::exchange(other.FDataEnd, nullptr))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other)
    {
        delete[] FBegin;
        FBegin = std::exchange(other.FBegin, nullptr);
        FEnd = std::exchange(other.FEnd, nullptr);
        FDataBegin = std::exchange(other.FDataBegin, nullptr);
        FDataEnd = std::exchange(other.FDataEnd, nullptr);
    }
    return *this;
}

uint8_t* ByteBuffer::append(size_t count)
{
    if (static_cast<size_t>(FEnd - FDataEnd) < count)
    {
        const size_t used = size();
        if (capacity() - used >= count)
        {
            std::memmove(FBegin, FDataBegin, used);
            FDataBegin = FBegin;
            FDataEnd = FBegin + used;
        }
        else
        {
            if (count > std::numeric_limits<size_t>::max() - used)
                throw std::bad_array_new_length();
            reserve(used + count);
        }
    }
    uint8_t* room = FDataEnd;
    FDataEnd += count;
    return room;
}

void ByteBuffer::reserve(size_t wanted)
{
    const size_t old = capacity();
    if (old >= wanted)
        return;
    // Quadrupling that would overflow stops at the size asked for.
    const auto quadruple = [wanted](size_t size) {
        return size > std::numeric_limits<size_t>::max() / 4 ? wanted : size * 4;
    };
    size_t grown = old == 0 ? 4096 : quadruple(old);
    while (grown < wanted)
        grown = quadruple(grown);

    uint8_t* storage = new uint8_t[grown];
    const size_t used = size();
    if (used != 0)
        std::memcpy(storage, FDataBegin, used);
    delete[] FBegin;
    FBegin = FDataBegin = storage;
    FDataEnd = storage + used;
    FEnd = storage + grown;
}

void ByteBuffer::consume(size_t count)
{
    if (count >= size())
        clear();
    else
        FDataBegin += count;
}

void ByteBuffer::truncate(size_t count)
{
    if (count < size())
        FDataEnd = FDataBegin + count;
}

} // namespace Utils
