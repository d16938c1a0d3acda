// The program from its built content on this machine, with a loop device of
// the test's own among the machine's devices: find it, select it, queue a
// benchmark, run it, exit. Needs root to attach the loop device.

#include "app/Operation/PatternOperations.h"
#include "core/FileContent.h"
#include "devices/Device.h"
#include "tests/app/gui/MainWindowRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/gui/EventLoop.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{

using namespace Operations;

// Progress values the listener saw, per poll that reported one.
class ProgressRecorder : public OperationManagerEventHandler
{
public:
    void onOperationAdded(Operation&) override {}
    void onOperationRemoved(Operation&) override {}
    void onOperationProgress(Operation& operation) override { progress.push_back(operation.getStatus().progress); }
    bool onOperationFinished(Operation&) override { return true; }
    bool onOperationStarted(Operation&) override { return true; }
    void onAllOperationsFinished() override {}

    std::vector<float> progress;
};

int rowOfDevice(KIVController& controller, const std::string& node)
{
    for (int index = 0; index < controller.getDeviceCount(); ++index)
    {
        const KIVDevice* device = controller.getDevice(index);
        if (device->getPath() == node && device->getDevice()->getDeviceClass() == Devices::dcPhysical)
            return index;
    }
    return -1;
}

TEST(EndToEnd, TheLoopDeviceIsListedSelectedBenchmarkedAndThePlacementStoredAtExit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    if (!std::filesystem::exists("/dev/loop-control"))
        GTEST_SKIP() << "no loop device support (/dev/loop-control missing)";
    if (!std::filesystem::exists(std::string(KIV_CONTENT_DIR) + "/KIV.OEM"))
        GTEST_SKIP() << "the built content is missing from " << KIV_CONTENT_DIR;
    TestSupport::TempDir images;
    const std::string image = images.file("disk.img");
    TestSupport::makeImage(image, 32 * 1024 * 1024);
    TestSupport::LoopDevice loop(image);
    ASSERT_TRUE(loop.available()) << loop.reason();
    TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");

    MainTest::MainWindowRun run(MainTest::MainWindowRun::BuiltContent{KIV_CONTENT_DIR});
    KIVMain* frame = run.frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->GetTitle().Find("KIVAPX"), wxNOT_FOUND);
    // The splash comes with the first tick and stays on top of the frame
    // until it closes.
    ASSERT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return run.controller().splashShown() && run.controller().splashFrame() == nullptr; }, 20000));
    ASSERT_TRUE(run.waitForDeviceList());

    // 1. The loop device among the machine's devices.
    const int row = rowOfDevice(run.controller(), loop.path());
    ASSERT_GE(row, 0) << loop.path() << " not listed";
    EXPECT_EQ(frame->deviceGrid()->GetCellValue(row, 0),
              wxString::FromUTF8(run.controller().getDevice(row)->getIdentifier()));

    // 2. Its row clicked: the lines describe it.
    MainTest::clickGridRow(*frame->deviceGrid(), row);
    ASSERT_EQ(frame->getSelectedDeviceIdentifier(), run.controller().getDevice(row)->getIdentifier());
    wxString lines;
    for (int line = 0; line < KIVMain::infoLineCount; ++line)
        lines += frame->infoLine(line)->GetLabel() + "\n";
    EXPECT_NE(lines.Find(wxString::FromUTF8(loop.path().substr(5))), wxNOT_FOUND) << lines;
    EXPECT_TRUE(frame->button(mbBenchmark)->IsEnabled());

    // 3. A sequential read benchmark queued: one Pending row.
    auto* benchmark = new OperationBenchmarkSequentialRead(frame->getSelectedDeviceIdentifier());
    benchmark->blocksPerOperation = 16;
    benchmark->maxMB = 32;
    run.controller().getOperationManager().add(benchmark);
    ASSERT_EQ(frame->operationGrid()->GetNumberRows(), 1);
    EXPECT_EQ(benchmark->getStatus().state, osPending);
    EXPECT_TRUE(frame->button(mbStart)->IsEnabled());

    // 4. Start: the progress rises over at least two polls before Completed.
    ProgressRecorder recorder;
    run.controller().getOperationManager().addListener(&recorder);
    wxCommandEvent start(wxEVT_BUTTON, ID_BUTTON_START);
    frame->button(mbStart)->GetEventHandler()->ProcessEvent(start);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return !run.controller().getOperationManager().isRunning(); },
                                               120000));
    run.controller().getOperationManager().removeListener(&recorder);
    EXPECT_EQ(benchmark->getStatus().state, osCompleted) << "result " << static_cast<int>(benchmark->getStatus().result);
    ASSERT_GE(recorder.progress.size(), 2u);
    EXPECT_LT(recorder.progress.front(), recorder.progress.back());
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));

    // 6. Exit: the frame closes, the program ends with 0 and the settings
    // hive holds the window's placement.
    TestSupport::runEventLoopFor(100);
    wxCommandEvent exit(wxEVT_BUTTON, ID_BUTTON_EXIT);
    frame->button(mbExit)->GetEventHandler()->ProcessEvent(exit);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return run.frame() == nullptr; }, 5000));
    EXPECT_EQ(run.exit(), 0);
    std::string hive;
    ASSERT_TRUE(Files::readFileContent(std::string(std::getenv("KIVAPX_REGISTRY_DIR")) + "/HKEY_CURRENT_USER.xml", hive));
    EXPECT_NE(hive.find("\"KIVMain\""), std::string::npos) << hive;
}

} // namespace
