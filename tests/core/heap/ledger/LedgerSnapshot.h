#pragma once

#include <cstdint>

// What the recording tracker of the heap tests has heard so far. It answers
// through two extra entry points beside the four the heap looks up.
struct LedgerSnapshot
{
    uint64_t allocs;
    uint64_t deallocs;
    // Released blocks it never heard of, and pointers reported twice without
    // a release between: a report was missed or came too late.
    uint64_t unknownDeallocs;
    uint64_t doubleAllocs;
    // At reportDealloc, the size word in front of the block no longer held
    // the reported size: the block was freed before it was reported.
    uint64_t sizeMismatches;
    // An entry point entered again from inside one on the same thread.
    uint64_t nestedCalls;
    uint64_t dumps;
    uint64_t prefixCalls;
    uint64_t live;
    const void* lastAlloc;
    uint64_t lastAllocSize;
    const void* lastDealloc;
    // Every byte of the last released block was 0xDD when it was reported.
    bool lastDeallocFilled;
};

extern "C" void ledgerSnapshot(LedgerSnapshot* out);
extern "C" const char* ledgerPrefix();
