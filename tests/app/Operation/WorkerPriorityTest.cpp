// The worker yields the processor to the GUI thread: it runs its operations
// at a lower priority than the thread that started it, which keeps its own.

#include "core/CurrentThread.h"
#include "tests/app/Operation/WorkerKit.h"
#include "tests/support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace
{

using namespace Operations;
using TestSupport::ThreadScheduling;

// A format (the worker opens nothing for it) that notes how the thread
// ticking it is scheduled.
class SchedulingProbe : public Operation
{
public:
    explicit SchedulingProbe(const std::string& device) : Operation(okRepairFormat, device) {}
    ErrorCodes::EResult begin(KIVDevice*) override { return ErrorCodes::resOK; }
    bool tick(int) override
    {
        FWorker = TestSupport::threadScheduling(Utils::currentThreadId());
        return false;
    }
    void end() override {}
    ThreadScheduling FWorker;
};

// Each case plays the GUI thread on a thread of its own at a given nice
// value, starts two runs one after the other (each on a new worker), and
// notes the worker's scheduling and its own before and after.
TEST(WorkerPriority, TheWorkerRunsBelowTheThreadThatStartedItWhichKeepsItsOwn)
{
    const int testNice = getpriority(PRIO_PROCESS, static_cast<id_t>(Utils::currentThreadId()));
    struct Case
    {
        int guiNice; // raised from the test's, which needs no privilege
        int workerNice;
    };
    const Case cases[] = {{testNice, std::min(testNice + 5, 19)}, {std::max(testNice, 16), 19}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("the GUI thread at nice " + std::to_string(c.guiNice));
        ThreadScheduling guiBefore, guiAfter;
        std::vector<ThreadScheduling> workers;
        std::thread gui([&] {
            const uint32_t self = Utils::currentThreadId();
            ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(self), c.guiNice), 0);
            guiBefore = TestSupport::threadScheduling(self);
            OperationTests::WorkerDevices devices;
            devices.addVolume("LD:vol", "/dev/kiv-no-such-node", 1u << 20);
            OperationManager manager;
            manager.setDeviceResolver(devices.resolver());
            for (int run = 0; run < 2; ++run)
            {
                auto* probe = new SchedulingProbe("LD:vol");
                manager.add(probe);
                manager.start();
                OperationTests::runToEnd(manager);
                workers.push_back(probe->FWorker);
            }
            guiAfter = TestSupport::threadScheduling(self);
        });
        gui.join();
        ASSERT_TRUE(guiBefore.known);
        ASSERT_TRUE(guiAfter.known);
        EXPECT_EQ(guiBefore.nice, c.guiNice);
        EXPECT_EQ(guiAfter.nice, guiBefore.nice) << "the GUI thread keeps its priority";
        EXPECT_EQ(guiAfter.policy, guiBefore.policy);
        ASSERT_EQ(workers.size(), 2u);
        for (const ThreadScheduling& worker : workers)
        {
            ASSERT_TRUE(worker.known) << "the probe was not ticked";
            EXPECT_EQ(worker.nice, c.workerNice) << "five steps below the GUI thread, for each run's worker alike";
            EXPECT_EQ(worker.policy, guiBefore.policy) << "the worker keeps the scheduling class";
        }
    }
}

} // namespace
