// Run by scripts/bench-report-preview (root): the controller's largest tick
// gap during a benchmark read on a loop device with the report dialog open,
// 32 operations selected and the preview rebuilt from the shipped templates.

#include "tests/app/gui/ReportDialogFixture.h"
#include "tests/app/gui/ReportLiveRun.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "tools/tickgaps/TickGaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace TextsTest
{
namespace
{

using namespace Operations;

TEST(ShippedPreviewBench, DISABLED_TickGapsWithTheDialogOpen)
{
    const char* roundsText = std::getenv("KIV_BENCH_PAIRS");
    const int rounds = std::max(15, roundsText ? std::atoi(roundsText) : 15);
    GuiTest::LiveRun live(GuiTest::reportDialogOEM(), "");
    ASSERT_TRUE(live.ready()) << live.reason();
    useShippedTexts(live.run().controller());
    // 31 finished operations of every kind, their devices gone, beside the run.
    for (int index = 0; index < 31; ++index)
    {
        const auto kind = static_cast<OperationKind>(index % 16);
        GuiTest::StubOperation& operation = live.run().add(kind, "/dev/gone", kindVariables(kind));
        OperationStatus status = operation.getStatus();
        status.state = index % 5 ? osCompleted : osFailed;
        status.result = index % 5 ? ErrorCodes::resOK : ErrorCodes::resIOError;
        status.elapsedUS = 7250000;
        status.ioByteCount = 1073741824;
        status.progress = 1.0f;
        operation.setStatus(status);
    }
    GuiTest::TickGapRecorder ticks;
    GuiTest::OpenReport dialog;
    dialog->Show();
    TestSupport::runEventLoopFor(300);
    std::vector<double> gaps;
    for (int round = 0; round < rounds; ++round)
    {
        const std::optional<double> gap = live.largestGapDuringRead(ticks, 2);
        ASSERT_TRUE(gap.has_value());
        gaps.push_back(*gap);
    }
    const TickGaps::Summary summary = TickGaps::summarise(gaps);
    std::printf("largest controller tick gap during a 2 s benchmark read, 32 entries of the shipped templates "
                "(%d rounds): worst %.1f ms, p95 %.1f ms, median %.1f ms\n",
                rounds, summary.worst, summary.percentile95, summary.median);
    std::printf("target: worst gap with the dialog open <= 50 ms: %s\n", summary.worst <= 50.0 ? "met" : "NOT met");
    EXPECT_LE(summary.worst, 50.0);
}

} // namespace
} // namespace TextsTest
