#include "app/Operation/OperationWipe.h"
#include "core/Random.h"
#include "tests/app/Operation/OperationTestKit.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/RecordingDeviceIo.h"
#include "translation/VariableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace
{

using namespace Operations;
using TestSupport::RecordingDeviceIo;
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
        for (const auto& transfer : memory.transfers())
            if (transfer.write)
                sizes.push_back(transfer.size);
        return sizes;
    }

    RecordingDeviceIo memory;
    Platform::ScopedDeviceIo seam{memory};
    RepairRun<OperationWipe> run;
};

std::string passCountText(const Operation& operation)
{
    Translation::VariableSet variables;
    operation.exportVariables(variables);
    return variables.find("OperationPassCount");
}

// The grid and the report read the count from the variables while the wipe
// waits in the queue: it must be the method's from the moment it is chosen,
// also when the wizard changes its mind.
TEST(WipeTest, PassCountFollowsTheMethodBeforeTheRun)
{
    struct Case
    {
        WipeMethod method;
        const char* passes;
    };
    const Case cases[] = {{wmZero, "1"}, {wmRandom, "1"}, {wmTwoPassRandom, "2"}};
    OperationWipe made("TestDevice");
    EXPECT_EQ(passCountText(made), "1") << "a new wipe writes zeros once";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        OperationWipe queued("TestDevice");
        queued.method = wmTwoPassRandom;
        queued.method = c.method;
        EXPECT_EQ(passCountText(queued), c.passes);
        EXPECT_EQ(queued.getPassCount(), std::stoi(c.passes));
        EXPECT_EQ(queued.getStatus().state, osPending);

        WipeOnMemory ran(c.method);
        ASSERT_EQ(ran.run.run(1000), ErrorCodes::resOK);
        EXPECT_EQ(passCountText(ran.run), c.passes) << "the run keeps the count";
    }
}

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
    ASSERT_EQ(wipe.run.run(1000), ErrorCodes::resOK);
    EXPECT_EQ(passCountText(wipe.run), "2");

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

// Share of the positions where two byte runs agree, over the shorter one.
double sameShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t length = std::min(a.size(), b.size());
    size_t same = 0;
    for (size_t i = 0; i < length; ++i)
        same += a[i] == b[i] ? 1 : 0;
    return length ? static_cast<double>(same) / static_cast<double>(length) : 1.0;
}

// What each request of each pass carried, not only what the device holds at
// the end: every request brings bytes below 128 that take every such value,
// drawn afresh (unlike the request before it, and unlike the first pass at
// the same blocks). Random bytes agree by chance at 1 in 128 positions.
TEST(WipeTest, EveryRequestOfEveryRandomPassCarriesFreshLowBytes)
{
    constexpr double chance = 0.05;
    for (const WipeMethod method : {wmRandom, wmTwoPassRandom})
    {
        SCOPED_TRACE(method);
        WipeOnMemory wipe(method);
        wipe.memory.FKeepWrites = true;
        ASSERT_EQ(wipe.run.run(1000), ErrorCodes::resOK);
        const auto& writes = wipe.memory.FWrites;
        const size_t perPass = 3;
        ASSERT_EQ(writes.size(), perPass * static_cast<size_t>(wipe.run.getPassCount()));
        for (size_t request = 0; request < writes.size(); ++request)
        {
            SCOPED_TRACE("pass " + std::to_string(request / perPass + 1) + ", request " +
                         std::to_string(request % perPass + 1));
            const std::vector<uint8_t>& bytes = writes[request];
            std::vector<size_t> counts(256, 0);
            for (const uint8_t b : bytes)
                ++counts[b];
            EXPECT_EQ(std::count(counts.begin(), counts.begin() + 128, 0u), 0) << "a value below 128 never came";
            EXPECT_EQ(std::count(counts.begin() + 128, counts.end(), 0u), 128) << "a value of 128 or more came";
            if (request > 0)
            {
                EXPECT_LT(sameShare(bytes, writes[request - 1]), chance) << "the buffer was not refilled";
            }
            if (request >= perPass)
            {
                EXPECT_LT(sameShare(bytes, writes[request - perPass]), chance) << "the pass repeats the first";
            }
        }
    }
}

// Whether the thread that draws a random wipe's bytes still runs.
bool generatorRunning()
{
    return TestSupport::threadsNamed("RandomFill") > 0;
}

// The pairs of requests whose bytes agree more than by chance: a buffer that
// went out twice, or went out before it was refilled.
std::vector<std::pair<size_t, size_t>> alikeRequests(const std::vector<std::vector<uint8_t>>& writes)
{
    constexpr double chance = 0.05;
    std::vector<std::pair<size_t, size_t>> alike;
    for (size_t first = 0; first < writes.size(); ++first)
        for (size_t second = first + 1; second < writes.size(); ++second)
            if (sameShare(writes[first], writes[second]) >= chance)
                alike.emplace_back(first, second);
    return alike;
}

bool allBelow128(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 128; });
}

// Eight requests a pass, so that the two buffers the bytes are drawn into
// take turns several times: every request, in either pass, carries a fill of
// its own, and the end of the range loses none.
TEST(WipeTest, NoTwoRequestsOfARandomWipeCarryTheSameFill)
{
    constexpr uint64_t longer = 7 * 1024 + 100;
    for (const WipeMethod method : {wmRandom, wmTwoPassRandom})
    {
        SCOPED_TRACE(method);
        RecordingDeviceIo memory(longer * 512);
        memory.FKeepWrites = true;
        Platform::ScopedDeviceIo seam(memory);
        RepairRun<OperationWipe> run(512, longer);
        run.method = method;
        ASSERT_EQ(run.run(1000), ErrorCodes::resOK);
        EXPECT_FALSE(generatorRunning()) << "end lets no thread behind";
        const auto& writes = memory.FWrites;
        ASSERT_EQ(writes.size(), 8u * static_cast<size_t>(run.getPassCount()));
        EXPECT_EQ(writes.back().size(), 100u * 512);
        EXPECT_EQ(run.FSnapshots.back().ioByteCount, uint64_t(run.getPassCount()) * longer * 512);
        EXPECT_TRUE(std::all_of(writes.begin(), writes.end(), allBelow128));
        EXPECT_EQ(alikeRequests(writes), (std::vector<std::pair<size_t, size_t>>{}));
    }
}

// The worker stops ticking at Cancel, and a failed write ends the ticks; then
// it calls end. Whatever went out before is a fill of its own, and the
// generator's thread is gone, also when the wipe is deleted without end.
TEST(WipeTest, ARandomWipeStoppedEarlyLeavesNoGeneratorBehind)
{
    struct Case
    {
        const char* name;
        int ticks;        // ticks before the stop
        int failingWrite; // 0-based, -1 for none
        bool callEnd;
        size_t calls;   // write calls made
        size_t reached; // requests that reached the device
    };
    const Case cases[] = {
        {"cancelled after three requests", 3, -1, true, 3, 3},
        {"the third write fails", 8, 2, true, 3, 2},
        {"deleted after two requests without end", 2, -1, false, 2, 2},
        {"cancelled before the first tick", 0, -1, true, 0, 0},
    };
    constexpr uint64_t longer = 7 * 1024 + 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDeviceIo memory(longer * 512);
        memory.FKeepWrites = true;
        int writeCalls = 0;
        memory.FScript = [&](const RecordingDeviceIo::Event& call) -> int64_t {
            if (call.event != RecordingDeviceIo::evWrite || writeCalls++ != c.failingWrite)
                return RecordingDeviceIo::passOn;
            errno = EIO;
            return -1;
        };
        Platform::ScopedDeviceIo seam(memory);
        {
            RepairRun<OperationWipe> run(512, longer);
            run.method = wmTwoPassRandom;
            ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
            EXPECT_TRUE(generatorRunning());
            bool more = true;
            for (int tick = 0; tick < c.ticks && more; ++tick)
                more = run.tick(1000);
            EXPECT_EQ(more, c.failingWrite < 0);
            const ErrorCodes::EResult expected = c.failingWrite >= 0 ? ErrorCodes::resIOError : ErrorCodes::resOK;
            EXPECT_EQ(run.getStatus().result, expected);
            if (c.callEnd)
            {
                run.end();
                EXPECT_FALSE(generatorRunning()) << "end stops the generator";
            }
        }
        EXPECT_FALSE(generatorRunning());
        ASSERT_EQ(memory.FWrites.size(), c.calls);
        EXPECT_TRUE(std::all_of(memory.FWrites.begin(), memory.FWrites.end(), allBelow128));
        EXPECT_EQ(alikeRequests(memory.FWrites), (std::vector<std::pair<size_t, size_t>>{}));
        const auto untouched = memory.FData.begin() + static_cast<long>(c.reached * 1024 * 512);
        EXPECT_TRUE(std::all_of(untouched, memory.FData.end(), [](uint8_t b) { return b == 0; }));
    }
}

// While one request goes to the device, the next one's bytes are drawn
// elsewhere: between two writes the writing thread only publishes its
// progress and hands the request over. Counted in the writing thread's
// processor time, which a busy machine does not stretch, against what
// drawing one request's bytes costs here.
TEST(WipeTest, TheWritingThreadDoesNotWaitForTheRandomBytes)
{
    constexpr uint32_t blockSize = 4096;
    constexpr uint64_t count = 8 * 1024;
    RecordingDeviceIo memory(count * blockSize);
    std::vector<double> atWrite;
    memory.FScript = [&](const RecordingDeviceIo::Event& call) {
        if (call.event == RecordingDeviceIo::evWrite)
            atWrite.push_back(TestSupport::threadCpuMilliseconds());
        return RecordingDeviceIo::passOn;
    };
    Platform::ScopedDeviceIo seam(memory);
    RepairRun<OperationWipe> run(blockSize, count);
    run.method = wmRandom;
    ASSERT_EQ(run.run(1000), ErrorCodes::resOK);
    ASSERT_EQ(atWrite.size(), 8u);

    std::vector<uint8_t> request(size_t{1024} * blockSize);
    const double before = TestSupport::threadCpuMilliseconds();
    for (int i = 0; i < 3; ++i)
        Utils::fillRandomBytes(request.data(), request.size());
    const double draw = (TestSupport::threadCpuMilliseconds() - before) / 3;

    std::vector<double> gaps;
    for (size_t i = 1; i < atWrite.size(); ++i)
        gaps.push_back(atWrite[i] - atWrite[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], draw / 2) << "drawing a request costs " << draw << " ms";
}

TEST(WipeTest, AFailedWriteEndsTheWipeWithItsResult)
{
    WipeOnMemory wipe(wmZero);
    wipe.memory.FScript = [](const RecordingDeviceIo::Event& transfer) -> int64_t {
        if (transfer.offset >= 1024 * 512)
        {
            errno = ENOSPC;
            return -1;
        }
        return RecordingDeviceIo::passOn;
    };
    ASSERT_EQ(wipe.run.run(1000), ErrorCodes::resOK);
    ASSERT_EQ(wipe.run.FSnapshots.size(), 2u);
    EXPECT_EQ(wipe.run.FSnapshots.back().result, ErrorCodes::resOutOfSpace);
    EXPECT_EQ(wipe.memory.FData[1024 * 512], 0xEE);
}

TEST(WipeTest, ADeviceWithoutBlocksCompletesAfterOneEmptyWritePerPass)
{
    RecordingDeviceIo memory(0);
    Platform::ScopedDeviceIo seam(memory);
    RepairRun<OperationWipe> run(512, 0);
    run.method = wmTwoPassRandom;
    ASSERT_EQ(run.run(1000), ErrorCodes::resOK);
    ASSERT_EQ(run.FSnapshots.size(), 2u);
    EXPECT_EQ(run.FSnapshots.back().result, ErrorCodes::resOK);
    EXPECT_EQ(run.FSnapshots.back().passIndex, 1);
}

} // namespace
