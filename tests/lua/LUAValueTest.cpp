/*
 * Checks the two pieces below the VM that need no Lua state: the value type with its conversion
 * from Lua's double, and the allocator with its memory account. The conversion picks integer or
 * float and clamps what an `int32_t` cannot hold. The allocator keeps the held bytes within a cap
 * and leaves the old block intact when it refuses.
 */
#include "lua/LUAValue.h"
#include "lua/LuaAllocator.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using LUA::LUAValueKind;

TEST(LUAValue, DefaultIsNilWithEmptyFields)
{
    const LUA::LUAValue value;
    EXPECT_EQ(value.FKind, LUAValueKind::Nil);
    // The kinds' numeric values are fixed here, so reordering the enum fails this test.
    EXPECT_EQ(static_cast<int32_t>(LUAValueKind::Nil), 0);
    EXPECT_EQ(static_cast<int32_t>(LUAValueKind::String), 1);
    EXPECT_EQ(static_cast<int32_t>(LUAValueKind::Integer), 2);
    EXPECT_EQ(static_cast<int32_t>(LUAValueKind::Float), 3);
    EXPECT_EQ(value.FString, "");
    EXPECT_EQ(value.FInteger, 0);
    EXPECT_EQ(value.FFloat, 0.0f);
}

TEST(LUAValue, NumbersBecomeIntegerOrFloat)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        double number;
        LUAValueKind kind;
        int32_t integer;
        float real;
    };
    // Finite numbers beyond the `int32_t` range clamp to its nearer end: 3e9 gives 2147483647.
    // That holds even for 1e39, which is too large for a `float`; adding 0.5 to it changes nothing
    // in a double. Only the infinities stay floats. The lowest integer is written as a difference
    // because 2147483648 does not fit an `int`.
    const Case cases[] = {
        {2.0, LUAValueKind::Integer, 2, 0.0f},
        {3.004, LUAValueKind::Integer, 3, 0.0f},
        {-3.001, LUAValueKind::Integer, -3, 0.0f},
        {2.5, LUAValueKind::Float, 0, 2.5f},
        {-2.999, LUAValueKind::Float, 0, -2.999f},
        {2147483647.0, LUAValueKind::Integer, 2147483647, 0.0f},
        {3e9, LUAValueKind::Integer, 2147483647, 0.0f},
        {-3e9, LUAValueKind::Integer, -2147483647 - 1, 0.0f},
        {1e300, LUAValueKind::Integer, 2147483647, 0.0f},
        {1e39 + 0.5, LUAValueKind::Integer, 2147483647, 0.0f},
        {std::numeric_limits<double>::infinity(), LUAValueKind::Float, 0, infinity},
        {-std::numeric_limits<double>::infinity(), LUAValueKind::Float, 0, -infinity},
        {1.5e39 + 0.5e39, LUAValueKind::Integer, 2147483647, 0.0f},
    };
    for (const auto& c : cases)
    {
        const LUA::LUAValue value = LUA::valueFromNumber(c.number);
        EXPECT_EQ(value.FKind, c.kind) << c.number;
        EXPECT_EQ(value.FInteger, c.integer) << c.number;
        EXPECT_EQ(value.FFloat, c.real) << c.number;
    }
    // NaN is unequal even to itself, so it cannot go through the table's equality checks.
    const LUA::LUAValue notANumber = LUA::valueFromNumber(std::nan(""));
    EXPECT_EQ(notANumber.FKind, LUAValueKind::Float);
    EXPECT_TRUE(std::isnan(notANumber.FFloat));
}

// `FHeld` counts the size a block was obtained with, not the size now in use: shrinking 100 to 10
// leaves it at 100, and growing back to 100 needs no new memory. Lua relies on shrinking never
// failing.
TEST(LuaAllocator, KeepsBlocksWithinTheCap)
{
    LUA::MemoryAccount account{0, 1000};
    void* block = LUA::allocate(account, nullptr, 0, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(account.FHeld, 100u);
    std::memset(block, 'a', 100);

    // Shrinking keeps the block and never fails.
    EXPECT_EQ(LUA::allocate(account, block, 100, 10), block);
    EXPECT_EQ(account.FHeld, 100u);
    // Growing within what the header says keeps it too.
    EXPECT_EQ(LUA::allocate(account, block, 10, 100), block);

    // Byte 99 is the last one of the old block, so finding 'a' there shows that the contents came
    // along. The account swaps 100 for 900 instead of adding up to 1000.
    void* grown = LUA::allocate(account, block, 100, 900);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(account.FHeld, 900u);
    EXPECT_EQ(static_cast<const char*>(grown)[99], 'a');

    // Beyond the cap: null, and the old block is still there and counted.
    EXPECT_EQ(LUA::allocate(account, grown, 900, 1001), nullptr);
    EXPECT_EQ(LUA::allocate(account, nullptr, 0, 200), nullptr);
    // 900 plus the largest `size_t` wraps round to 899, which would pass a plain comparison with
    // the cap of 1000.
    EXPECT_EQ(LUA::allocate(account, nullptr, 0, std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(account.FHeld, 900u);
    EXPECT_EQ(static_cast<const char*>(grown)[0], 'a');

    EXPECT_EQ(LUA::allocate(account, grown, 900, 0), nullptr);
    EXPECT_EQ(account.FHeld, 0u);
    EXPECT_EQ(LUA::allocate(account, nullptr, 0, 0), nullptr);
}
