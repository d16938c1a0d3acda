/*
 * Keeps the byte count of a state's heap use by storing each block's usable size in a header in
 * front of it, so that charging and freeing go by the header and not by the sizes Lua passes in.
 */
#include "lua/LuaAllocator.h"

#include <cstring>
#include <new>

namespace LUA
{

namespace
{

constexpr size_t headerSize = sizeof(uint64_t);

uint64_t* headerOf(void* block)
{
    return reinterpret_cast<uint64_t*>(static_cast<unsigned char*>(block) - headerSize);
}

} // namespace

void* allocate(MemoryAccount& account, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        if (block)
        {
            uint64_t* header = headerOf(block);
            account.FHeld -= *header;
            ::operator delete(header);
        }
        return nullptr;
    }

    const uint64_t usable = block ? *headerOf(block) : 0;
    // After 100 bytes shrink to 40, a request for 80 still fits the same block, and the account
    // stays charged for 100.
    if (usable >= newSize)
        return block;

    const uint64_t growth = newSize - usable;
    // Comparing FHeld with FCap first keeps the unsigned subtraction from wrapping to a huge
    // allowance.
    if (account.FHeld > account.FCap || growth > account.FCap - account.FHeld)
        return nullptr;
    auto* header = static_cast<uint64_t*>(::operator new(newSize + headerSize, std::nothrow));
    if (!header)
        return nullptr;
    *header = newSize;
    void* fresh = header + 1;
    if (block)
    {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        ::operator delete(headerOf(block));
    }
    account.FHeld += growth;
    return fresh;
}

} // namespace LUA
