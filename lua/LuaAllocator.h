#pragma once

#include <cstddef>
#include <cstdint>

namespace LUA
{

// The most memory one Lua state may hold: tens of MiB, far beyond what the
// code of a translated text needs.
inline constexpr uint64_t stateMemoryCap = 32u * 1024u * 1024u;

// What one Lua state holds from the heap, and how much it may hold.
struct MemoryAccount
{
    uint64_t FHeld = 0;
    uint64_t FCap = 0;
};

// The allocation function of a state (Lua's realloc contract). Each block has
// an 8-byte header with its usable size in front; a block never shrinks.
// Growth beyond the account's cap and heap exhaustion give null, which Lua
// turns into its "not enough memory" error; nothing is thrown.
void* allocate(MemoryAccount& account, void* block, size_t oldSize, size_t newSize);

} // namespace LUA
