#pragma once

#include "tests/core/heap/ledger/LedgerSnapshot.h"
#include "tests/support/ChildRun.h"

#include <cstdint>
#include <string>
#include <vector>

// The heap reads its switches before main, so each setting is tried in a
// child: the test binary runs itself through env with the switches set and
// a filter that picks one "HeapInChild" test. That test reads what it should
// see from KIV_EXPECT_* (unset: the defaults, which is also what it checks
// when run directly).
namespace HeapTest
{

constexpr uint64_t frontGuard = 0x0000000001020304;
constexpr uint64_t backGuard = 0x000000000F0E0D0C;

// Runs `binary` with the heap switches, LD_LIBRARY_PATH and the KIV_EXPECT_*
// variables removed and then `settings` ("NAME=value") added.
TestSupport::ChildOutcome runInChild(const std::string& binary, const std::string& filter,
                                     const std::vector<std::string>& settings);
// The child ran exactly one test and it passed.
bool passedOneTest(const TestSupport::ChildOutcome& outcome);

struct Expectations
{
    bool fill = false;
    bool signatures = true;
    bool tracker = false;
};
Expectations expectations();

// Hides where a pointer came from, so that the optimiser keeps every block
// and every write, however pointless they look.
template <class T>
T* opaque(T* pointer)
{
    asm volatile("" : "+r"(pointer) : : "memory");
    return pointer;
}

uint64_t wordAt(const void* address);

// The recording tracker, when the heap loaded it.
class LedgerView
{
public:
    LedgerView();
    ~LedgerView();
    LedgerView(const LedgerView&) = delete;
    LedgerView& operator=(const LedgerView&) = delete;

    bool loaded() const { return FLibrary != nullptr; }
    // All zero without a tracker.
    LedgerSnapshot snapshot() const;
    std::string prefix() const;

private:
    void* FLibrary = nullptr;
    void (*FSnapshot)(LedgerSnapshot*) = nullptr;
    const char* (*FPrefix)() = nullptr;
};

} // namespace HeapTest
