#include "core/Random.h"

namespace Utils
{

namespace
{
thread_local uint32_t randomState = 1;
}

void seedRandom(uint32_t seed)
{
    randomState = seed;
}

int32_t nextRandom()
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

uint64_t random64()
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
    {
        // The top eight of the fifteen bits of a draw: a full byte. (Bits 8 to
        // 15 would leave the high bit of every byte zero.)
        value = (value << 8) | ((static_cast<uint32_t>(nextRandom()) >> 7) & 0xFF);
    }
    return value;
}

} // namespace Utils
