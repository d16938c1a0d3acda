/*
 * Walks a range in scattered order without storing it, by adding a fixed step modulo a prime above
 * the range and skipping the values outside it.
 */
#include "app/Operation/RandomSequence.h"

#include "core/Random.h"

#include <cmath>

namespace Operations
{

namespace
{

bool passesTrialDivision(uint64_t m)
{
    if (m % 2 == 0 || m % 3 == 0)
        return false;
    // The added 1 keeps the root itself in the test: for 25 the limit is 6, so 5 is still tried.
    const auto limit = static_cast<uint64_t>(std::sqrt(static_cast<double>(m)) + 1.0);
    for (uint64_t d = 5; d < limit; d += 6)
        if (m % d == 0 || m % (d + 2) == 0)
            return false;
    return true;
}

} // namespace

uint64_t nextPrime(uint64_t n)
{
    uint64_t m = n;
    while (!passesTrialDivision(m))
        ++m;
    return m;
}

void RandomSequence::init(uint64_t count)
{
    FLimit = count;
    FCurrent = 0;
    const auto a = static_cast<uint64_t>(Utils::nextRandom() % 13 + 1);
    const auto b = static_cast<uint64_t>(Utils::nextRandom() % 7 + 1);
    const auto c = static_cast<uint64_t>(Utils::nextRandom() % 5 + 1);
    FStep = ((FLimit * a + b) * FLimit + c) & 0xFFFFFFFFu;
    FModulus = nextPrime(FLimit + 1);
    // A step that is a multiple of the modulus would never leave 0, and next would return 0 on
    // each call.
    if (FStep % FModulus == 0)
        ++FStep;
}

uint64_t RandomSequence::next()
{
    // An empty range has no index: the pattern runs refuse it before walking.
    if (FLimit == 0)
        return 0;
    // With FLimit 4, modulus 5 and step 2 the walk gives 2, skips 4, then gives 1, 3 and 0; as it
    // sets out from 0, index 0 comes last.
    do
        FCurrent = (FStep + FCurrent) % FModulus;
    while (FCurrent >= FLimit);
    return FCurrent;
}

} // namespace Operations
