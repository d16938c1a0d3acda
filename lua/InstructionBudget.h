#pragma once

#include <cstdint>

namespace LUA
{

// How many Lua instructions one outermost entry into a state may run, nested
// entries through callbacks included. The count hook reports in steps.
class InstructionBudget
{
public:
    // Roughly a tenth of a second of plain Lua on a desktop machine.
    static constexpr int64_t entryBudget = 20'000'000;
    static constexpr int32_t hookStep = 1000;

    void refill() { FLeft = entryBudget; }
    // False once the budget is gone (and from then on).
    bool spend(int32_t instructions)
    {
        FLeft -= instructions;
        return FLeft > 0;
    }
    bool spent() const { return FLeft <= 0; }

private:
    int64_t FLeft = entryBudget;
};

} // namespace LUA
