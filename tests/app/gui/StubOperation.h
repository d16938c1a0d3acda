#pragma once

#include "app/Operation/Operation.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace MainTest
{

// An operation of any kind whose begin answers a given result and whose
// ticks each take a while and raise the progress, `ticks` times (endless
// for -1, until cancelled). Kinds other than format have the worker open
// the device's node after a good begin.
class StubOperation : public Operations::Operation
{
public:
    StubOperation(Operations::OperationKind kind, const std::string& device, int ticks = 3, int tickMs = 30,
                  ErrorCodes::EResult beginResult = ErrorCodes::resOK)
        : Operation(kind, device), FTicks(ticks), FTickMs(tickMs), FBeginResult(beginResult)
    {
    }

    ErrorCodes::EResult begin(KIVDevice*) override
    {
        ++begun;
        return FBeginResult;
    }
    bool tick(int) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(FTickMs));
        ++FDone;
        Operations::OperationStatus status = getStatus();
        status.progress = FTicks > 0 ? static_cast<float>(FDone) / static_cast<float>(FTicks) : 0.5f;
        setStatus(status);
        return FTicks < 0 || FDone < FTicks;
    }
    void end() override {}

    std::atomic<int> begun{0};

private:
    int FTicks;
    int FTickMs;
    int FDone = 0;
    ErrorCodes::EResult FBeginResult;
};

} // namespace MainTest
