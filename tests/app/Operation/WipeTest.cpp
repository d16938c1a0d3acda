#include "app/Operation/OperationWipe.h"
#include "tests/app/Operation/OperationTestKit.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace Operations;
using OperationTests::MemoryDeviceIo;
using OperationTests::RepairRun;

constexpr uint64_t blocks = 2500;

struct WipeOnMemory
{
    explicit WipeOnMemory(WipeMethod method, uint32_t blockSize = 512) : memory(blocks * blockSize), run(blockSize, blocks)
    {
        std::fill(memory.FData.begin(), memory.FData.end(), uint8_t{0xEE});
        run.method = method;
    }

    std::vector<size_t> writeSizes() const
    {
        std::vector<size_t> sizes;
        for (const auto& transfer : memory.FTransfers)
            if (transfer.write)
                sizes.push_back(transfer.size);
        return sizes;
    }

    MemoryDeviceIo memory;
    Platform::ScopedDeviceIo seam{memory};
    RepairRun<OperationWipe> run;
};

TEST(WipeTest, OnePassWritesTheDeviceInRequestsOf1024Blocks)
{
    for (const WipeMethod method : {wmZero, wmRandom})
    {
        WipeOnMemory wipe(method);
        ASSERT_EQ(wipe.run.run(1000), ErrorCodes::resOK);
        EXPECT_EQ(wipe.writeSizes(), (std::vector<size_t>{1024 * 512, 1024 * 512, 452 * 512}));
        ASSERT_EQ(wipe.run.FSnapshots.size(), 3u);
        const OperationStatus last = wipe.run.FSnapshots.back();
        EXPECT_EQ(last.progress, 1.0f);
        EXPECT_EQ(last.currentSector, blocks);
        EXPECT_EQ(last.ioByteCount, blocks * 512);
        EXPECT_EQ(last.result, ErrorCodes::resOK);
        EXPECT_EQ(last.state, osRunning) << "the worker sets the final state";
        EXPECT_EQ(wipe.run.FSnapshots[1].progress, 2048.0f / 2500.0f);
        if (method == wmZero)
            EXPECT_TRUE(std::all_of(wipe.memory.FData.begin(), wipe.memory.FData.end(), [](uint8_t b) { return b == 0; }));
        else
        {
            EXPECT_TRUE(std::all_of(wipe.memory.FData.begin(), wipe.memory.FData.end(), [](uint8_t b) { return b < 128; }));
            EXPECT_GT(std::count(wipe.memory.FData.begin(), wipe.memory.FData.end(), 0), 0);
            EXPECT_GT(std::count(wipe.memory.FData.begin(), wipe.memory.FData.end(), 127), 0);
        }
    }
}

TEST(WipeTest, TwoPassRandomRunsTheSameRequestsTwice)
{
    WipeOnMemory wipe(wmTwoPassRandom);
    Translation::VariableSet pending;
    wipe.run.exportVariables(pending);
    EXPECT_EQ(pending.find("OperationPassCount"), "1");
    ASSERT_EQ(wipe.run.run(1000), ErrorCodes::resOK);
    Translation::VariableSet begun;
    wipe.run.exportVariables(begun);
    EXPECT_EQ(begun.find("OperationPassCount"), "2");

    const std::vector<size_t> pass = {1024 * 512, 1024 * 512, 452 * 512};
    std::vector<size_t> both = pass;
    both.insert(both.end(), pass.begin(), pass.end());
    EXPECT_EQ(wipe.writeSizes(), both);
    const auto& snapshots = wipe.run.FSnapshots;
    ASSERT_EQ(snapshots.size(), 6u);
    EXPECT_EQ(snapshots[1].passIndex, 0);
    EXPECT_EQ(snapshots[2].passIndex, 1) << "the pass changes after the third tick";
    EXPECT_EQ(snapshots[2].currentSector, 0u);
    EXPECT_EQ(snapshots[2].progress, 0.5f);
    EXPECT_EQ(snapshots[3].ioByteCount, 512u * (2500 + 1024));
    EXPECT_EQ(snapshots[3].currentSector, 1024u);
    EXPECT_EQ(snapshots[5].progress, 1.0f);
    EXPECT_EQ(snapshots[5].ioByteCount, 2u * 2500 * 512);
    EXPECT_TRUE(std::all_of(wipe.memory.FData.begin(), wipe.memory.FData.end(), [](uint8_t b) { return b < 128; }));
}

TEST(WipeTest, AFailedWriteEndsTheWipeWithItsResult)
{
    WipeOnMemory wipe(wmZero);
    wipe.memory.FScript = [](const MemoryDeviceIo::Transfer& transfer) -> int64_t {
        if (transfer.offset >= 1024 * 512)
        {
            errno = ENOSPC;
            return -1;
        }
        return -2;
    };
    ASSERT_EQ(wipe.run.run(1000), ErrorCodes::resOK);
    ASSERT_EQ(wipe.run.FSnapshots.size(), 2u);
    EXPECT_EQ(wipe.run.FSnapshots.back().result, ErrorCodes::resOutOfSpace);
    EXPECT_EQ(wipe.memory.FData[1024 * 512], 0xEE);
}

TEST(WipeTest, ADeviceWithoutBlocksCompletesAfterOneEmptyWritePerPass)
{
    MemoryDeviceIo memory(0);
    Platform::ScopedDeviceIo seam(memory);
    RepairRun<OperationWipe> run(512, 0);
    run.method = wmTwoPassRandom;
    ASSERT_EQ(run.run(1000), ErrorCodes::resOK);
    ASSERT_EQ(run.FSnapshots.size(), 2u);
    EXPECT_EQ(run.FSnapshots.back().result, ErrorCodes::resOK);
    EXPECT_EQ(run.FSnapshots.back().passIndex, 1);
}

} // namespace
