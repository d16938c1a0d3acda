#pragma once

#include <cstdint>

namespace Operations
{

// The smallest m >= n that is odd, no multiple of 3 and has no divisor of the
// form 6k +- 1 below sqrt(m) + 1; 1 gives 1, and 2 and 3 are never returned.
uint64_t nextPrime(uint64_t n);

// Every index below N once in N calls, in an order drawn from the thread's
// generator (Utils::nextRandom): a walk by a fixed step modulo a prime above N.
class RandomSequence
{
public:
    void init(uint64_t count);
    uint64_t next();

private:
    uint64_t FStep = 0;
    uint64_t FCurrent = 0;
    uint64_t FLimit = 0;
    uint64_t FModulus = 1;
};

} // namespace Operations
