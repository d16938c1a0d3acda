// The report dialog open during real benchmark reads on a loop device (root
// only), and the preview benchmark that scripts/bench-report-preview runs.

#include "platform/DeviceIo.h"
#include "tests/app/gui/ReportDialogFixture.h"
#include "tests/app/gui/ReportLiveRun.h"
#include "tests/support/HeldReads.h"
#include "tests/support/RecordingDeviceIo.h"
#include "tests/support/gui/EventLoop.h"
#include "tools/tickgaps/TickGaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace
{

using GuiTest::LiveRun;

// The progress the preview shows for the running read ("ENTRY
// BenchmarkSequentialRead [] NN"), -1 when it shows none.
int shownPercent(KIVReport& dialog)
{
    static const std::regex entry("ENTRY BenchmarkSequentialRead [^\\n]* ([0-9]+)");
    const std::string text = dialog.preview()->ToText().utf8_string();
    std::smatch match;
    return std::regex_search(text, match, entry) ? std::stoi(match[1]) : -1;
}

// Finished operations that fill the preview beyond one screen.
void addFinished(GuiTest::ReportRun& run, int count)
{
    for (int index = 0; index < count; ++index)
        run.add(Operations::okRepairWipe, "/dev/gone").setState(Operations::osCompleted, 1.0f);
}

// A read bounded by its bytes alone, whose reads at a quarter and at three
// quarters of them wait until the test lets them go: held there, the run
// reports 25 and then 75 percent for as long as the preview takes to show
// it. 16 MiB make both points ends of a tick's 1024 requests on 512-byte
// blocks as on 4096-byte ones.
constexpr int32_t heldReadMB = 16;
constexpr int64_t heldReadQuarter = (int64_t(heldReadMB) << 20) / 4;

TEST(ReportDialogLive, PreviewFollowsARunOnceASecondAndKeepsItsPlace)
{
    // Before the controller, so that it outlives the worker's reads.
    TestSupport::RecordingDeviceIo io(TestSupport::RecordingDeviceIo::beKernel);
    const Platform::ScopedDeviceIo seam(io);
    LiveRun live(GuiTest::reportDialogOEM(), GuiTest::dialogStrings);
    if (!live.ready())
        GTEST_SKIP() << live.reason();
    TestSupport::HeldReads held(live.diskPath(), {heldReadQuarter, 3 * heldReadQuarter});
    io.FScript = held.script();
    addFinished(live.run(), 30);
    live.addRead(0, heldReadMB);
    GuiTest::OpenReport dialog;
    dialog->Show();
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !dialog->isPreviewDirty(); }, 30000));
    dialog->preview()->Scroll(0, 10);
    int startX = 0, startY = 0;
    dialog->preview()->GetViewStart(&startX, &startY);
    ASSERT_GT(startY, 0) << "the preview can scroll";

    // Each percent the preview showed, once for as long as it showed it.
    std::string seen;
    int last = -2;
    const auto shows = [&](int percent) {
        const int shown = shownPercent(*dialog);
        if (shown != last)
            seen += std::to_string(shown) + " ";
        last = shown;
        return shown == percent;
    };
    live.run().operations().start();
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return shows(25) && held.reached(heldReadQuarter); }, 60000))
        << "held at a quarter, the preview followed the progress: " << seen;
    held.release(heldReadQuarter);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return shows(75) && held.reached(3 * heldReadQuarter); }, 60000))
        << "held at three quarters, the preview followed the progress: " << seen;
    held.release(3 * heldReadQuarter);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !live.run().operations().isRunning(); }, 60000));
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return shows(100); }, 60000)) << "and shows the end: " << seen;
    int endX = 0, endY = 0;
    dialog->preview()->GetViewStart(&endX, &endY);
    EXPECT_EQ(endY, startY) << "rebuilds keep the scroll position";
}

TEST(ReportPreviewBench, DISABLED_TickGapsWithTheDialogOpen)
{
    const char* pairsText = std::getenv("KIV_BENCH_PAIRS");
    const int pairs = std::max(15, pairsText ? std::atoi(pairsText) : 15);
    LiveRun live(GuiTest::reportDialogOEM(), GuiTest::dialogStrings);
    ASSERT_TRUE(live.ready()) << live.reason();
    addFinished(live.run(), 31);
    GuiTest::TickGapRecorder ticks;
    std::vector<double> withDialog, without;
    for (int pair = 0; pair < pairs; ++pair)
        // Which side goes first alternates, so neither always follows the other.
        for (const bool open : {pair % 2 == 0, pair % 2 != 0})
        {
            std::unique_ptr<GuiTest::OpenReport> dialog;
            if (open)
            {
                dialog = std::make_unique<GuiTest::OpenReport>();
                (*dialog)->Show();
                TestSupport::runEventLoopFor(300);
            }
            const std::optional<double> gap = live.largestGapDuringRead(ticks, 2);
            ASSERT_TRUE(gap.has_value());
            (open ? withDialog : without).push_back(*gap);
        }
    const TickGaps::Summary open = TickGaps::summarise(withDialog);
    const TickGaps::Summary closed = TickGaps::summarise(without);
    std::printf("largest controller tick gap during a 2 s benchmark read, 32 operations (%d pairs): dialog open "
                "worst %.1f ms (p95 %.1f, median %.1f), without the dialog worst %.1f ms (p95 %.1f, median %.1f)\n",
                pairs, open.worst, open.percentile95, open.median, closed.worst, closed.percentile95, closed.median);
    std::printf("target: worst gap with the dialog open <= 50 ms: %s\n", open.worst <= 50.0 ? "met" : "NOT met");
    EXPECT_LE(open.worst, 50.0);
}

} // namespace
