#include "tests/app/Operation/OperationTestKit.h"

#include "core/Thread.h"
#include "tests/support/RecordingDeviceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using namespace Operations;
using OperationTests::GeometryRun;
using TestSupport::RecordingDeviceIo;
using Clock = std::chrono::steady_clock;

// A slow disk: every request takes 20 ms. A tick of many requests must still
// stop soon after Cancel instead of finishing all of them.
TEST(OperationCancelTest, ATickStopsBetweenRequestsOnceCancelIsSet)
{
    RecordingDeviceIo memory(512 * 4096);
    memory.FScript = [](const RecordingDeviceIo::Event&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return RecordingDeviceIo::passOn;
    };
    Platform::ScopedDeviceIo seam(memory);
    GeometryRun<OperationBenchmarkSequentialRead> run(512, 4096);
    run.maxMB = 1;
    ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
    ASSERT_GE(run.getOperationsPerTick(), 64) << "the case needs a tick of many requests";
    run.publishRunning();

    std::atomic<bool> cancel{false};
    run.lendCancelFlag(&cancel);
    Clock::time_point cancelledAt;
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancelledAt = Clock::now();
        cancel = true;
    });
    run.tick(1000);
    const Clock::time_point returned = Clock::now();
    presser.join();
    EXPECT_LT(returned - cancelledAt, std::chrono::milliseconds(20 + 250));
    const OperationStatus status = run.getStatus();
    EXPECT_LT(status.ioByteCount, uint64_t(run.getOperationsPerTick()) * 512u);
    EXPECT_GT(status.ioByteCount, 0u) << "what was done before Cancel shows";
    run.lendCancelFlag(nullptr);
    run.end();
}

} // namespace
