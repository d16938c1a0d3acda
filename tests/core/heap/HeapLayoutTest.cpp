/*
 * Checks the heap's blocks from outside: a 16-byte header with the front guard and the size, then
 * the caller's bytes, then the back guard. observe() takes one block through new[] and delete[]
 * and records what it saw, and LayoutFillAndReports compares that with the expectations of the
 * process it runs in. The switch test runs that same test in children, one for each variable and
 * value. The remaining tests cover blocks made in a library loaded at run time and over-aligned
 * types.
 */
#include "core/DebugAllocator.h"

#include "tests/core/heap/HeapChild.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <optional>
#include <string>

using namespace HeapTest;

namespace
{

// Holds plain values, so that they can be compared after the block is gone, when allocations made
// by the checks no longer disturb the tracker's last-call fields.
struct Observation
{
    uintptr_t address = 0;
    uint64_t front = 0;
    uint64_t size = 0;
    uint64_t back = 0;
    size_t usable = 0;
    bool allNewFill = false;
    LedgerSnapshot before{};
    LedgerSnapshot afterNew{};
    LedgerSnapshot afterDelete{};
};

// True for a count of 0, so an empty block passes as filled whether fill is on or off.
bool allBytes(const char* bytes, size_t count, uint8_t value)
{
    for (size_t i = 0; i < count; ++i)
        if (static_cast<uint8_t>(bytes[i]) != value)
            return false;
    return true;
}

// One block of `size` bytes through new[] and delete[], seen from outside:
// the words around it, and what the tracker heard. Nothing between new and
// the tracker's snapshot may allocate.
Observation observe(size_t size, bool signatures, const LedgerView& ledger)
{
    Observation o;
    o.before = ledger.snapshot();
    char* block = opaque(new char[size]);
    o.afterNew = ledger.snapshot();
    o.address = reinterpret_cast<uintptr_t>(block);
    o.front = wordAt(block - 16);
    o.size = wordAt(block - 8);
    // Without signatures the block may end at its last caller byte, so this word is not read and
    // `back` stays 0.
    if (signatures)
        o.back = wordAt(block + size);
    // malloc_usable_size needs the pointer that malloc returned, which lies 16 bytes before the
    // caller's.
    o.usable = malloc_usable_size(block - 16);
    o.allNewFill = allBytes(block, size, 0xCC);
    delete[] block;
    o.afterDelete = ledger.snapshot();
    return o;
}

} // namespace

// Runs in children under each setting (see HeapChild.h); run directly, it
// checks the defaults: guards on, no fill, no tracker.
TEST(HeapInChild, LayoutFillAndReports)
{
    const Expectations e = expectations();
    const LedgerView ledger;
    ASSERT_EQ(ledger.loaded(), e.tracker);

    // 15, 16 and 17 sit around the alignment step; with 1, 10, 15 and 17 the back guard starts at
    // an unaligned address.
    for (size_t size : {0, 1, 10, 15, 16, 17, 4096})
    {
        SCOPED_TRACE("size " + std::to_string(size));
        const Observation o = observe(size, e.signatures, ledger);
        EXPECT_EQ(o.address % 16, 0u);
        EXPECT_EQ(o.size, size);
        if (e.signatures)
        {
            EXPECT_EQ(o.front, frontGuard);
            EXPECT_EQ(o.back, backGuard);
            // 16 bytes of header and 8 of back guard: a 10-byte block needs at least 34.
            EXPECT_GE(o.usable, size + 24);
        }
        else
        {
            // The header keeps its 16 bytes without signatures, with zero in the guard's place, so
            // the size word stays at block - 8.
            EXPECT_EQ(o.front, 0u);
            EXPECT_GE(o.usable, size + 16);
        }
        if (e.fill)
        {
            EXPECT_TRUE(o.allNewFill);
        }
        else if (size >= 16)
        {
            // New memory is not initialised, so a very short block could hold 0xCC by chance; from
            // 16 bytes on that is too unlikely to matter.
            EXPECT_FALSE(o.allNewFill);
        }

        if (!e.tracker)
            continue;
        // Exactly one more: a stray allocation between the two snapshots would break this and the
        // two checks below.
        EXPECT_EQ(o.afterNew.allocs, o.before.allocs + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o.afterNew.lastAlloc), o.address);
        EXPECT_EQ(o.afterNew.lastAllocSize, size);
        EXPECT_EQ(o.afterDelete.deallocs, o.afterNew.deallocs + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o.afterDelete.lastDealloc), o.address);
        // Fill is seen where it must be, by the tracker before the free.
        EXPECT_EQ(o.afterDelete.lastDeallocFilled, e.fill || size == 0);
    }

    // Both empty blocks are alive at once, so they must have different addresses.
    char* first = opaque(new char[0]);
    char* second = opaque(new char[0]);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    delete[] first;
    delete[] second;
    // Deleting null must not be reported: the tracker would not find the pointer among its live
    // blocks, and unknownDeallocs below would no longer be 0.
    delete opaque(static_cast<int*>(nullptr));
    ::operator delete(nullptr);

    if (!e.tracker)
        return;
    const uint64_t dumps = ledger.snapshot().dumps;
    DebugAllocator::dumpReport();
    const LedgerSnapshot s = ledger.snapshot();
    EXPECT_EQ(s.dumps, dumps + 1);
    // Counted since the tracker was loaded, not since this test began: the prefix is set once for
    // the whole process.
    EXPECT_EQ(s.prefixCalls, 1u);
    EXPECT_EQ(s.unknownDeallocs, 0u);
    EXPECT_EQ(s.doubleAllocs, 0u);
    EXPECT_EQ(s.sizeMismatches, 0u);
    // The tracker allocates in every entry point; none of that comes back to it.
    EXPECT_EQ(s.nestedCalls, 0u);
    if (const char* prefix = std::getenv("KIV_EXPECT_PREFIX"))
    {
        EXPECT_EQ(ledger.prefix(), prefix);
    }
}

TEST(GlobalHeap, SwitchesTakeYesTrueOrOneInAnyCase)
{
    const std::string binary = TestSupport::ownExecutable();
    const struct
    {
        std::optional<std::string> value;
        bool on;
    } values[] = {
        {"Yes", true}, {"tRuE", true}, {"1", true}, {"no", false},
        {"on", false}, {"2", false},   {"", false}, {std::nullopt, false},
    };
    // The other variable stays unset meanwhile, so the child checks it at its default.
    for (const char* variable : {"ALLOCFILL", "ALLOCSIGNATURE"})
    {
        const bool isFill = std::string(variable) == "ALLOCFILL";
        for (const auto& v : values)
        {
            const std::string shown = std::string(variable) + (v.value ? "=\"" + *v.value + "\"" : " unset");
            SCOPED_TRACE(shown);
            // Signatures are on when the variable is not set at all.
            const bool on = v.value ? v.on : !isFill;
            std::vector<std::string> settings = {"HEAPLEDGER=1", "KIV_EXPECT_TRACKER=1"};
            settings.push_back(std::string(isFill ? "KIV_EXPECT_FILL=" : "KIV_EXPECT_SIGNATURES=") + (on ? "1" : "0"));
            if (v.value)
                settings.push_back(std::string(variable) + "=" + *v.value);
            const TestSupport::ChildOutcome outcome = runInChild(binary, "HeapInChild.LayoutFillAndReports", settings);
            EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
        }
    }
}

TEST(GlobalHeap, BlocksMadeInALibraryLoadedLaterAreGuarded)
{
    void* library = ::dlopen(KIV_BLOCK_MAKER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto makeBlock = reinterpret_cast<char* (*)(size_t)>(::dlsym(library, "makeBlock"));
    const auto dropBlock = reinterpret_cast<void (*)(char*)>(::dlsym(library, "dropBlock"));
    ASSERT_NE(makeBlock, nullptr);
    ASSERT_NE(dropBlock, nullptr);

    // With 10 bytes asked for, the guards prove that the library's new reached the program's heap
    // and not the standard one.
    char* block = makeBlock(10);
    EXPECT_EQ(wordAt(block - 16), frontGuard);
    EXPECT_EQ(wordAt(block - 8), 10u);
    EXPECT_EQ(wordAt(block + 10), backGuard);
    dropBlock(block);

    // Its delete checks the guards too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for this statement, so the child loads the
    // library anew before it gets here. Writing 0 at index 10 replaces the guard's lowest byte,
    // 0x0C.
    EXPECT_EXIT(
        {
            char* damaged = opaque(makeBlock(10));
            damaged[10] = 0;
            dropBlock(damaged);
        },
        testing::KilledBySignal(SIGABRT), "Buffer overflow\\(back\\)");
    ::dlclose(library);
}

// The over-aligned forms are the standard library's own (aligned_alloc and
// free): their blocks never reach our release, which would stop on them.
TEST(GlobalHeap, OverAlignedBlocksStayTheStandardLibrarys)
{
    // 64 is above the default alignment of new, so the compiler picks the forms that take an
    // alignment.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* wide = opaque(new Wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete wide;
    Wide* several = opaque(new Wide[3]);
    delete[] several;
}
