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

// A slow disk: every request takes 20 ms. A tick of many requests must still
// stop soon after Cancel instead of finishing all of them: counted in
// requests, not in time, at most the one whose start raced with Cancel comes
// after it. Cancel is pressed inside the fourth request, wherever the
// threads stand.
TEST(OperationCancelTest, ATickStopsBetweenRequestsOnceCancelIsSet)
{
    std::atomic<bool> cancel{false};
    std::atomic<int> afterCancel{0};
    int reads = 0;
    RecordingDeviceIo memory(512 * 4096);
    memory.FScript = [&](const RecordingDeviceIo::Event& call) {
        if (call.event == RecordingDeviceIo::evRead)
        {
            if (cancel.load())
                ++afterCancel;
            if (++reads == 4)
                cancel = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return RecordingDeviceIo::passOn;
    };
    Platform::ScopedDeviceIo seam(memory);
    GeometryRun<OperationBenchmarkSequentialRead> run(512, 4096);
    run.maxMB = 1;
    ASSERT_EQ(run.begin(nullptr), ErrorCodes::resOK);
    ASSERT_GE(run.getOperationsPerTick(), 64) << "the case needs a tick of many requests";
    run.publishRunning();

    run.lendCancelFlag(&cancel);
    run.tick(1000);
    ASSERT_TRUE(cancel.load());
    EXPECT_LE(afterCancel.load(), 1) << "requests begun after Cancel was set";
    const OperationStatus status = run.getStatus();
    EXPECT_LT(status.ioByteCount, uint64_t(run.getOperationsPerTick()) * 512u);
    EXPECT_GT(status.ioByteCount, 0u) << "what was done before Cancel shows";
    run.lendCancelFlag(nullptr);
    run.end();
}

} // namespace
