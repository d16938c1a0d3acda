#pragma once

#include "app/Operation/PatternOperations.h"
#include "framework/ControllerEventHandler.h"
#include "tests/app/gui/ReportFixture.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace GuiTest
{

// The largest gap between two controller ticks while it records. A restart
// keeps the last tick: the first gap counted runs from it, not from the
// restart, which is no tick.
class TickGapRecorder : public Application::GUIControllerEventHandler
{
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onMessage(std::string) override {}
    void onTimer() override;

    void restart() { largestGapUS = 0; }
    uint64_t largestGapUS = 0;

private:
    uint64_t FLast = 0;
};

// The controller over the real device list with a blank loop device of its
// own: benchmark reads on it run on the operation manager's worker. Root
// only: `ready` says whether it could be set up, `reason` why not.
class LiveRun
{
public:
    LiveRun(std::vector<TestSupport::OEMSetting> oem, const std::string& strings);

    bool ready() const { return !FDisk.empty(); }
    const std::string& reason() const { return FReason; }
    ReportRun& run() { return FRun; }
    // The node of the loop device the reads run on.
    const std::string& diskPath() const { return FLoop->path(); }
    // A sequential benchmark read of single blocks over the first
    // `megabytes`, stopped after `seconds` (0: by its bytes alone).
    Operations::OperationBenchmarkSequentialRead& addRead(int32_t seconds, int32_t megabytes = 1024);
    // Runs the pending operations while the event loop turns; whether they
    // ended in time.
    bool runPending(int timeoutMilliseconds);
    // The largest tick gap in milliseconds over a read of `seconds`, from
    // the last tick before it to the first after it; none when the read did
    // not end in time.
    std::optional<double> largestGapDuringRead(TickGapRecorder& ticks, int32_t seconds);

private:
    TestSupport::ScopedEnvironment FIncludeLoop{"KIVAPX_INCLUDE_LOOP", "1"};
    std::unique_ptr<TestSupport::BlankLoopDevice> FLoop;
    ReportRun FRun;
    std::string FDisk;
    std::string FReason;
};

} // namespace GuiTest
