// The heap's functions called directly, in the sanitizer build: the address
// sanitizer sees every byte the heap writes around a block, so a guard or a
// size word outside what malloc gave fails here. (The replaced operators are
// tested in their own binary, tests/core/heap.)

#include "core/DebugAllocator.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>

namespace
{

uint64_t wordAt(const void* address)
{
    uint64_t word;
    std::memcpy(&word, address, sizeof word);
    return word;
}

char* allocateBytes(size_t size)
{
    return static_cast<char*>(DebugAllocator::allocate(size));
}

} // namespace

TEST(DebugAllocator, GuardsAndSizeLieInsideTheMallocBlock)
{
    for (size_t size : {0, 1, 10, 15, 16, 17, 4096})
    {
        SCOPED_TRACE("size " + std::to_string(size));
        char* block = allocateBytes(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(wordAt(block - 16), 0x0000000001020304u);
        EXPECT_EQ(wordAt(block - 8), size);
        EXPECT_EQ(wordAt(block + size), 0x0F0E0D0Cu);
        std::memset(block, 0x5A, size);
        DebugAllocator::release(block);
    }
    DebugAllocator::release(nullptr);
}

TEST(DebugAllocator, SizesThatWouldWrapGiveNoBlock)
{
    for (size_t size : {SIZE_MAX - 23, SIZE_MAX - 4, SIZE_MAX})
        EXPECT_EQ(DebugAllocator::allocate(size), nullptr) << size;
}

TEST(DebugAllocator, ADamagedSizeIsCaughtBeforeItIsUsed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char* block = allocateBytes(10);
            block[-1] = 0x7F;
            DebugAllocator::release(block);
        },
        testing::KilledBySignal(SIGABRT), "Buffer overflow\\(front\\)\n");
}
