#include "core/Random.h"

namespace Utils
{

namespace
{
thread_local uint32_t randomState = 1;

constexpr uint32_t multiplier = 214013u;
constexpr uint32_t increment = 2531011u;

inline uint8_t drawnByte(uint32_t state)
{
    return static_cast<uint8_t>((state >> 24) & 0x7F);
}
} // namespace

void seedRandom(uint32_t seed)
{
    randomState = seed;
}

int32_t nextRandom()
{
    randomState = randomState * multiplier + increment;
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

void fillRandomBytes(uint8_t* data, size_t count)
{
    fillRandomBytes(randomState, data, count);
}

void fillRandomBytes(uint32_t& generator, uint8_t* data, size_t count)
{
    // Lane k holds draw i + k; all lanes leap `lanes` draws at once with the
    // generator's step composed that many times.
    constexpr size_t lanes = 8;
    uint32_t state = generator;
    size_t i = 0;
    if (count >= lanes)
    {
        uint32_t leapMultiplier = 1;
        uint32_t leapIncrement = 0;
        uint32_t lane[lanes];
        for (size_t k = 0; k < lanes; ++k)
        {
            leapMultiplier *= multiplier;
            leapIncrement = leapIncrement * multiplier + increment;
            state = state * multiplier + increment;
            lane[k] = state;
        }
        for (; i + lanes <= count; i += lanes)
        {
            state = lane[lanes - 1];
            for (size_t k = 0; k < lanes; ++k)
            {
                data[i + k] = drawnByte(lane[k]);
                lane[k] = lane[k] * leapMultiplier + leapIncrement;
            }
        }
    }
    for (; i < count; ++i)
    {
        state = state * multiplier + increment;
        data[i] = drawnByte(state);
    }
    generator = state;
}

} // namespace Utils
