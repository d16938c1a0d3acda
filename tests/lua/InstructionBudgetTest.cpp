#include "lua/InstructionBudget.h"

#include "core/Thread.h"
#include "core/TimeValues.h"

#include <gtest/gtest.h>

using LUA::InstructionBudget;

// The time behind the instruction count bounds work, not waiting: a text
// whose thread the machine leaves waiting longer than the limit (other
// programs had the processor) still has its budget, while a thread that
// works past the limit has spent it, whatever its instruction count.
TEST(InstructionBudget, TheTimeLimitCountsTheThreadsWorkNotItsWaiting)
{
    const auto limitMicroseconds = static_cast<uint64_t>(
        std::chrono::microseconds(InstructionBudget::entryTimeLimit).count());

    InstructionBudget waiting;
    waiting.refill();
    Threads::sleep(static_cast<uint32_t>(limitMicroseconds / 1000 + 100));
    EXPECT_TRUE(waiting.spend(1));
    EXPECT_FALSE(waiting.timeSpent());

    InstructionBudget working;
    working.refill();
    const uint64_t start = Utils::threadCpuMicroseconds();
    volatile uint64_t sink = 0;
    while (Utils::threadCpuMicroseconds() - start <= limitMicroseconds)
        sink = sink + 1;
    EXPECT_FALSE(working.spend(1));
    EXPECT_TRUE(working.timeSpent());
}
