#pragma once

#include "core/TimeValues.h"

#include <chrono>
#include <cstdint>

namespace LUA
{

// How much one outermost entry into a state may run, nested entries through
// callbacks included: a count of Lua instructions, reported by the count hook
// in steps, and a time limit behind it. Library calls do work that no
// instruction counts (an error thrown and caught, a scan of a long string),
// so a loop of cheap instructions around them is bounded by the clock. The
// clock is the thread's processor time: on a busy machine a text's wall
// time stretches while its work does not, and a sound text must never read
// "budget spent" because other programs had the processor.
class InstructionBudget
{
public:
    // Roughly a twentieth of a second of plain Lua on a desktop machine. The
    // fuzz build gives every entry a hundredth of that (KIV_LUA_FUZZ_BUDGET):
    // texts that spend their budget are common there, and the same code
    // stops them sooner, so the search stays fast.
#ifdef KIV_LUA_FUZZ_BUDGET
    static constexpr int64_t entryBudget = 200'000;
    static constexpr std::chrono::milliseconds entryTimeLimit{20};
#else
    static constexpr int64_t entryBudget = 20'000'000;
    static constexpr std::chrono::milliseconds entryTimeLimit{500};
#endif
    static constexpr int32_t hookStep = 1000;

    void refill()
    {
        FLeft = entryBudget;
        FTimeSpent = false;
        FDeadline = Utils::threadCpuMicroseconds()
                    + static_cast<uint64_t>(std::chrono::microseconds(entryTimeLimit).count());
    }
    // False once either budget is gone (and from then on).
    bool spend(int32_t instructions)
    {
        FLeft -= instructions;
        if (FLeft > 0 && Utils::threadCpuMicroseconds() > FDeadline)
        {
            FLeft = 0;
            FTimeSpent = true;
        }
        return FLeft > 0;
    }
    bool spent() const { return FLeft <= 0; }
    bool timeSpent() const { return FTimeSpent; }

private:
    int64_t FLeft = entryBudget;
    bool FTimeSpent = false;
    uint64_t FDeadline = 0; // in the thread's processor microseconds
};

} // namespace LUA
