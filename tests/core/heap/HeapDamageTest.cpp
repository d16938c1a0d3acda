#include "tests/core/heap/HeapChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

using namespace HeapTest;

namespace
{

void writePastTheEnd()
{
    char* block = opaque(new char[10]);
    block[10] = 'x';
    delete[] block;
}

// The byte just before the caller's bytes is the top byte of the stored
// size: the front guard still matches, the size is now far too large.
void writeJustBeforeTheStart()
{
    char* block = opaque(new char[10]);
    block[-1] = 0x7F;
    delete[] block;
}

void damageTheFrontGuard()
{
    char* block = opaque(new char[10]);
    block[-16] ^= 0x01;
    delete[] block;
}

void deleteAMallocBlock()
{
    void* block = opaque(std::malloc(64));
    ::operator delete(block);
}

} // namespace

TEST(GlobalHeapDamage, ADamagedBlockStopsTheProgramWithItsText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* name;
        void (*damage)();
        const char* text;
    } cases[] = {
        {"a byte past the end", writePastTheEnd, "Buffer overflow\\(back\\)\n"},
        {"a byte just before the start", writeJustBeforeTheStart, "Buffer overflow\\(front\\)\n"},
        {"a damaged front guard", damageTheFrontGuard, "Buffer overflow\\(front\\)\n"},
        {"a malloc block given to delete", deleteAMallocBlock, "Buffer overflow\\(front\\)\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.damage(), testing::KilledBySignal(SIGABRT), c.text);
    }
}

// With fill on, release writes over the caller's bytes: a damaged size must
// be caught before that.
TEST(GlobalHeapDamage, IsCaughtBeforeTheReleaseFill)
{
    const TestSupport::ChildOutcome outcome =
        runInChild(TestSupport::ownExecutable(), "GlobalHeapDamage.ADamagedBlockStopsTheProgramWithItsText",
                   {"ALLOCFILL=1"});
    EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
}

// Run directly without a tracker; GlobalHeapFailure.DumpsTheTrackerReport runs
// it with one.
TEST(HeapInChild, FailedAllocationsThrowOrGiveNull)
{
    const Expectations e = expectations();
    const LedgerView ledger;
    ASSERT_EQ(ledger.loaded(), e.tracker);
    const uint64_t dumpsBefore = ledger.snapshot().dumps;

    // SIZE_MAX - 4 and SIZE_MAX wrap when the header and guard are added.
    volatile size_t sizes[] = {SIZE_MAX / 2, SIZE_MAX - 4, SIZE_MAX};
    for (size_t size : sizes)
    {
        SCOPED_TRACE("size " + std::to_string(size));
        for (bool array : {false, true})
        {
            try
            {
                void* block = opaque(array ? ::operator new[](size) : ::operator new(size));
                ADD_FAILURE() << "a block for an impossible size";
                ::operator delete(block);
            }
            catch (const std::bad_alloc& error)
            {
                EXPECT_STREQ(error.what(), "bad allocation");
            }
        }
        EXPECT_EQ(opaque(::operator new(size, std::nothrow)), nullptr);
        EXPECT_EQ(opaque(::operator new[](size, std::nothrow)), nullptr);
    }
    if (e.tracker)
    {
        EXPECT_EQ(ledger.snapshot().dumps, dumpsBefore + 12);
    }
}

TEST(GlobalHeapFailure, DumpsTheTrackerReport)
{
    const TestSupport::ChildOutcome outcome =
        runInChild(TestSupport::ownExecutable(), "HeapInChild.FailedAllocationsThrowOrGiveNull",
                   {"HEAPLEDGER=1", "KIV_EXPECT_TRACKER=1"});
    EXPECT_TRUE(passedOneTest(outcome)) << outcome.transcript();
}
