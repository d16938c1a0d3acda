#include "core/CurrentThread.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<int32_t> draws(size_t count)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(Utils::nextRandom());
    return out;
}

} // namespace

TEST(Random, SeededSequenceIsTheClassicGenerator)
{
    // x = x * 214013 + 2531011, result bits 16..30 of x.
    Utils::seedRandom(1);
    EXPECT_EQ(draws(5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
    Utils::seedRandom(0);
    EXPECT_EQ(draws(3), (std::vector<int32_t>{38, 7719, 21238}));

    Utils::seedRandom(12345);
    const std::vector<int32_t> first = draws(100);
    Utils::seedRandom(12345);
    EXPECT_EQ(draws(100), first);
    for (int32_t value : first)
        EXPECT_LE(value, Utils::randomMax);
}

TEST(Random, EachThreadHasItsOwnState)
{
    Utils::seedRandom(7);
    const std::vector<int32_t> here = draws(4);

    std::vector<int32_t> unseeded;
    std::vector<int32_t> seeded;
    std::thread other([&] {
        unseeded = draws(2); // a new thread starts from seed 1
        Utils::seedRandom(7);
        seeded = draws(4);
    });
    Utils::seedRandom(99); // must not disturb the other thread
    other.join();

    EXPECT_EQ(unseeded, (std::vector<int32_t>{41, 18467}));
    EXPECT_EQ(seeded, here);
}

TEST(Random, Random64UsesFullBytesFromEightDraws)
{
    Utils::seedRandom(1);
    uint64_t expected = 0;
    for (int i = 0; i < 8; ++i)
        expected = (expected << 8) | static_cast<uint64_t>(Utils::nextRandom() >> 7);
    Utils::seedRandom(1);
    EXPECT_EQ(Utils::random64(), expected);

    // Every bit of the value can be set.
    uint64_t seen = 0;
    for (int i = 0; i < 64; ++i)
        seen |= Utils::random64();
    EXPECT_EQ(seen, UINT64_MAX);
}

TEST(Random, FilledBytesAreTheDrawsShiftedByEight)
{
    // Lengths around the side-by-side width, and the draws after the fill.
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{63}, size_t{4096}})
        for (const uint32_t seed : {1u, 0xFFFFFFFFu, 123456789u})
        {
            Utils::seedRandom(seed);
            std::vector<uint8_t> expected(count);
            for (uint8_t& byte : expected)
                byte = static_cast<uint8_t>(Utils::nextRandom() >> 8);
            const int32_t after = Utils::nextRandom();
            Utils::seedRandom(seed);
            std::vector<uint8_t> filled(count, 0xFF);
            Utils::fillRandomBytes(filled.data(), filled.size());
            EXPECT_EQ(filled, expected) << count << " bytes from seed " << seed;
            EXPECT_EQ(Utils::nextRandom(), after) << count << " bytes from seed " << seed;
        }
}

TEST(CurrentThread, IsTheKernelThreadId)
{
    EXPECT_EQ(Utils::currentThreadId(), static_cast<uint32_t>(getpid())); // the main thread
    uint32_t inThread = 0;
    std::thread other([&] { inThread = Utils::currentThreadId(); });
    other.join();
    EXPECT_NE(inThread, 0u);
    EXPECT_NE(inThread, Utils::currentThreadId());
}
