/*
 * Checks the prime search against a table, and the random and butterfly index orders by drawing
 * whole sequences from them.
 */
#include "app/Operation/PatternOrders.h"
#include "app/Operation/RandomSequence.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace Operations;

TEST(PatternOrder, NextPrimeTable)
{
    // The expected value is the smallest prime not below n, so 5 gives 5, except that 1 gives 1,
    // and 2 and 3 give 5. The last row needs more than 32 bits.
    const std::pair<uint64_t, uint64_t> rows[] = {
        {1, 1},   {2, 5},   {3, 5},   {4, 5},     {5, 5},     {6, 7},           {24, 29},
        {25, 29}, {26, 29}, {49, 53}, {121, 127}, {1000001, 1000003}, {1048577, 1048583},
        {4294967296ull, 4294967311ull},
    };
    for (const auto& [n, prime] : rows)
        EXPECT_EQ(nextPrime(n), prime) << n;
}

TEST(PatternOrder, RandomSequenceGivesEachIndexOnce)
{
    for (const uint64_t count : {1ull, 2ull, 3ull, 1000ull, (1ull << 20) + 7})
    {
        for (const uint32_t seed : {1u, 12345u})
        {
            Utils::seedRandom(seed);
            RandomSequence sequence;
            sequence.init(count);
            // Exactly count draws, each below count and none repeated, must hit every index, so
            // seen needs no final scan.
            std::vector<bool> seen(count, false);
            for (uint64_t i = 0; i < count; ++i)
            {
                const uint64_t index = sequence.next();
                ASSERT_LT(index, count);
                ASSERT_FALSE(seen[index]) << "index " << index << " twice for N " << count;
                seen[index] = true;
            }
        }
    }
}

TEST(PatternOrder, ButterflyWalksFromBothEnds)
{
    // Low and high ends alternate inwards: for 5 that is 0, 4, 1, 3, and the middle 2 once.
    const std::pair<uint64_t, std::vector<uint64_t>> rows[] = {
        {5, {0, 4, 1, 3, 2}}, {4, {0, 3, 1, 2}}, {1, {0}}};
    for (const auto& [count, expected] : rows)
    {
        ButterflyOrder order;
        order.init(count);
        std::vector<uint64_t> got;
        for (size_t i = 0; i < expected.size(); ++i)
            got.push_back(order.next());
        EXPECT_EQ(got, expected);
    }
}

} // namespace
