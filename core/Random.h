#pragma once

#include <cstddef>
#include <cstdint>

namespace Utils
{

// A pseudo-random generator of the calling thread: x = x * 214013 + 2531011,
// giving (x >> 16) & 0x7FFF. Each thread has its own state; a thread that never
// seeded it starts from 1. Deterministic once seeded, for tests.
void seedRandom(uint32_t seed);
int32_t nextRandom();

// Largest value nextRandom gives.
inline constexpr int32_t randomMax = 0x7FFF;

// 64 bits from eight draws, one byte each, the first draw in the most
// significant byte.
uint64_t random64();

// Fills `count` bytes with nextRandom() >> 8 of successive draws (0 to 127),
// leaving the generator where as many draws would; several draws run side by
// side, so it is much faster than a loop of them.
void fillRandomBytes(uint8_t* data, size_t count);
// The same from a generator state the caller keeps, for a stream that is not
// bound to one thread; `generator` moves on as the thread's would.
void fillRandomBytes(uint32_t& generator, uint8_t* data, size_t count);

} // namespace Utils
