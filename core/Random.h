#pragma once

#include <cstdint>

namespace Utils
{

// A pseudo-random generator of the calling thread: x = x * 214013 + 2531011,
// giving (x >> 16) & 0x7FFF. Each thread has its own state; a thread that never
// seeded it starts from 1. Deterministic once seeded, for tests.
void seedRandom(uint32_t seed);
int32_t nextRandom();

} // namespace Utils
