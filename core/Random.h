#pragma once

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

} // namespace Utils
