#pragma once

#include "app/Operation/Operation.h"
#include "tests/support/Gate.h"
#include "translation/VariableSet.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace GuiTest
{

// An operation of any kind whose begin answers a given result. Made with a
// tick count, its ticks each take a while and raise the progress, `ticks`
// times (endless for -1, until cancelled); kinds other than format have the
// worker open the device's node after a good begin. Made with variables, it
// ends at its first tick and only shows what the test sets; `extra` stands for
// the variables a kind adds of its own (a backup's file name).
class StubOperation : public Operations::Operation
{
public:
    StubOperation(Operations::OperationKind kind, const std::string& device, int ticks = 3, int tickMs = 30,
                  ErrorCodes::EResult beginResult = ErrorCodes::resOK)
        : Operation(kind, device), FTicking(true), FTicks(ticks), FTickMs(tickMs), FBeginResult(beginResult)
    {
    }
    StubOperation(Operations::OperationKind kind, const std::string& device, std::map<std::string, std::string> extra)
        : Operation(kind, device), FExtra(std::move(extra))
    {
    }

    void exportVariables(Translation::VariableSet& variables) const override
    {
        Operation::exportVariables(variables);
        for (const auto& [name, value] : FExtra)
            variables.set(name, value);
    }
    ErrorCodes::EResult begin(KIVDevice*) override
    {
        ++begun;
        return FBeginResult;
    }
    bool tick(int) override
    {
        if (!FTicking)
            return false;
        if (TestSupport::Gate* gate = hold.exchange(nullptr))
            gate->pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(FTickMs));
        ++FDone;
        Operations::OperationStatus status = getStatus();
        status.progress = FTicks > 0 ? static_cast<float>(FDone) / static_cast<float>(FTicks) : 0.5f;
        setStatus(status);
        return FTicks < 0 || FDone < FTicks;
    }
    void end() override {}

    void setState(Operations::OperationState state, float progress = 0.0f)
    {
        Operations::OperationStatus status = getStatus();
        status.state = state;
        status.progress = progress;
        setStatus(status);
    }

    std::atomic<int> begun{0};
    // The next tick waits at this gate before it goes on.
    std::atomic<TestSupport::Gate*> hold{nullptr};

private:
    bool FTicking = false;
    int FTicks = 0;
    int FTickMs = 0;
    int FDone = 0;
    ErrorCodes::EResult FBeginResult = ErrorCodes::resOK;
    std::map<std::string, std::string> FExtra;
};

} // namespace GuiTest
