// The program from its built content on this machine, with a loop device of
// the test's own among the machine's devices: find it, select it, queue a
// benchmark through the wizard, run it, save the report, exit. Needs root to
// attach the loop device.

#include "app/Operation/PatternOperations.h"
#include "app/gui/KIVReport.h"
#include "app/wizard/KIVWizard.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "core/FileContent.h"
#include "devices/Device.h"
#include "tests/app/Operation/QuietListener.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/BrowserCheck.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{

using namespace Operations;

// Progress values the listener saw, per poll that reported one.
class ProgressRecorder : public OperationTests::QuietListener
{
public:
    void onOperationProgress(Operation& operation) override { progress.push_back(operation.getStatus().progress); }

    std::vector<float> progress;
};

// The chooser answered with a path, as a user picks it.
class SaveAs : public wxExpectModalBase<wxFileDialog, SaveAs>
{
public:
    explicit SaveAs(const std::string& path) : FPath(path) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetPath(wxString::FromUTF8(FPath));
        // GTK's chooser takes the path over once it has read the folder.
        TestSupport::runEventLoopUntil([&] { return dialog->GetPath() == wxString::FromUTF8(FPath); }, 30000);
        return wxID_OK;
    }

private:
    std::string FPath;
};

// md5sum's digest of the file, upper case as the report names its pictures.
bool md5sum(const std::string& path, std::string& digest)
{
    TestSupport::ChildOutcome outcome = TestSupport::runChild("md5sum", {path});
    if (outcome.exitCode != 0 || outcome.output.empty())
        return false;
    digest = outcome.output[0].substr(0, 32);
    std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
    return true;
}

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
    if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    if (!std::filesystem::exists(std::string(KIV_CONTENT_DIR) + "/KIV.OEM"))
        GTEST_SKIP() << "the built content is missing from " << KIV_CONTENT_DIR;
    TestSupport::TempDir images;
    const std::string image = images.file("disk.img");
    // Large enough that the benchmark read spans many controller polls even
    // on a loaded machine.
    TestSupport::makeImage(image, 256 * 1024 * 1024);
    TestSupport::LoopDevice loop(image);
    ASSERT_TRUE(loop.available()) << loop.reason();
    TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");

    MainTest::ProgramSandbox run(MainTest::builtContent({KIV_CONTENT_DIR}));
    KIVMain* frame = run->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->GetTitle().Find("KIVAPX"), wxNOT_FOUND);
    // The splash comes with the first tick and stays on top of the frame
    // until it closes.
    ASSERT_TRUE(TestSupport::runEventLoopUntil(
        [&] { return run->controller().splashShown() && run->controller().splashFrame() == nullptr; }, 20000));
    ASSERT_TRUE(run->waitForDeviceList());

    // 1. The loop device among the machine's devices.
    const int row = rowOfDevice(run->controller(), loop.path());
    ASSERT_GE(row, 0) << loop.path() << " not listed";
    EXPECT_EQ(frame->deviceGrid()->GetCellValue(row, 0),
              wxString::FromUTF8(run->controller().getDevice(row)->getIdentifier()));

    // 2. Its row clicked: the lines describe it.
    MainTest::clickGridRow(*frame->deviceGrid(), row);
    ASSERT_EQ(frame->getSelectedDeviceIdentifier(), run->controller().getDevice(row)->getIdentifier());
    wxString lines;
    for (int line = 0; line < KIVMain::infoLineCount; ++line)
        lines += frame->infoLine(line)->GetLabel() + "\n";
    EXPECT_NE(lines.Find(wxString::FromUTF8(loop.path().substr(5))), wxNOT_FOUND) << lines;
    EXPECT_TRUE(frame->button(mbBenchmark)->IsEnabled());

    // 3. Benchmark wizard: the random and butterfly reads unticked, Next,
    // Finish: one Pending row.
    TestSupport::AllowModalDialogs allow;
    bool finished = false;
    const auto wizardSteps = [&] {
        KIVWizard* wizard = nullptr;
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return (wizard = MainTest::openDialog<KIVWizard>()) != nullptr; }, 10000));
        KIVWizardPageOperationList* list = nullptr;
        ASSERT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return (list = dynamic_cast<KIVWizardPageOperationList*>(wizard->currentPage())) != nullptr; },
            30000));
        ASSERT_GE(list->rowCount(), 3u);
        EXPECT_TRUE(list->isOperationChecked(0) && list->isOperationChecked(1) && list->isOperationChecked(2));
        MainTest::tick(list->rowCheckBox(1), false);
        MainTest::tick(list->rowCheckBox(2), false);
        MainTest::press(wizard->next());
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return wizard->currentPageIndex() != 0; }, 30000));
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return wizard->showsFinish(); }, 30000));
        MainTest::press(wizard->next());
        finished = true;
    };
    frame->CallAfter([&] {
        wizardSteps();
        // A failed step must not leave the wizard waiting for a user.
        if (KIVWizard* left = MainTest::openDialog<KIVWizard>(); left != nullptr && !finished)
            left->EndModal(wxID_CANCEL);
    });
    wxWakeUpIdle();
    wxCommandEvent benchmarkClick(wxEVT_BUTTON, KIVMain::benchmarkButtonId);
    frame->button(mbBenchmark)->GetEventHandler()->ProcessEvent(benchmarkClick);
    ASSERT_TRUE(finished);
    OperationManager& manager = run->controller().getOperationManager();
    ASSERT_EQ(manager.getOperationCount(), 1);
    Operation* benchmark = manager.getOperationAt(0);
    EXPECT_EQ(benchmark->getKind(), okBenchmarkSequentialRead);
    EXPECT_EQ(benchmark->getStatus().state, osPending);
    ASSERT_EQ(frame->operationGrid()->GetNumberRows(), 1);
    EXPECT_EQ(frame->operationGrid()->GetCellValue(0, 0), wxString::FromUTF8(benchmark->getId()));
    EXPECT_TRUE(frame->button(mbStart)->IsEnabled());

    // 4. Start: the progress rises over at least two polls before Completed.
    ProgressRecorder recorder;
    manager.addListener(&recorder);
    wxCommandEvent start(wxEVT_BUTTON, KIVMain::startButtonId);
    frame->button(mbStart)->GetEventHandler()->ProcessEvent(start);
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager.isRunning(); }, 120000));
    manager.removeListener(&recorder);
    EXPECT_EQ(benchmark->getStatus().state, osCompleted) << "result " << static_cast<int>(benchmark->getStatus().result);
    ASSERT_GE(recorder.progress.size(), 2u);
    EXPECT_LT(recorder.progress.front(), recorder.progress.back());
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));

    // 5. Report: the operation selected and saved through the file dialog.
    TestSupport::TempDir saved;
    const std::string reportPath = saved.file("report.html");
    const auto reportSteps = [&] {
        KIVReport* report = nullptr;
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return (report = MainTest::openDialog<KIVReport>()) != nullptr; }, 10000));
        ASSERT_EQ(report->selectionGrid()->GetNumberRows(), 1);
        wxCommandEvent all(wxEVT_BUTTON, KIVReport::selectAllButtonId);
        report->ProcessWindowEvent(all);
        EXPECT_TRUE(KIVReport::isRowSelected(report->selectionGrid()->GetCellValue(0, 0).utf8_string()));
        wxCommandEvent save(wxEVT_BUTTON, KIVReport::saveButtonId);
        wxTEST_DIALOG(report->ProcessWindowEvent(save), SaveAs(reportPath));
    };
    frame->CallAfter([&] {
        reportSteps();
        if (KIVReport* left = MainTest::openDialog<KIVReport>())
            left->EndModal(wxID_CANCEL);
    });
    wxWakeUpIdle();
    wxCommandEvent reportClick(wxEVT_BUTTON, KIVMain::reportButtonId);
    frame->button(mbReport)->GetEventHandler()->ProcessEvent(reportClick);
    ASSERT_TRUE(std::filesystem::exists(reportPath));
    EXPECT_EQ(TestSupport::htmlComplaints(reportPath), "");
    std::string html;
    ASSERT_TRUE(Files::readFileContent(reportPath, html));
    EXPECT_NE(html.find(loop.path().substr(5)), std::string::npos) << "the device";
    // The shipped English texts name the kind, the state and the result.
    EXPECT_NE(html.find("Sequential read benchmark"), std::string::npos) << "the operation\n" << html;
    EXPECT_NE(html.find("Finished"), std::string::npos) << "its state\n" << html;
    EXPECT_NE(html.find("Done without error"), std::string::npos) << "its result\n" << html;
    int pictures = 0;
    for (size_t at = html.find("src=\""); at != std::string::npos; at = html.find("src=\"", at + 1))
    {
        const std::string name = html.substr(at + 5, html.find('"', at + 5) - at - 5);
        ++pictures;
        std::string digest;
        ASSERT_TRUE(md5sum(saved.file(name), digest)) << name;
        // In the report's own folder of pictures, named by digest and type.
        const std::string folder = "report_files/";
        ASSERT_EQ(name.substr(0, folder.size()), folder) << name;
        EXPECT_EQ(name.substr(folder.size(), name.rfind('.') - folder.size()), digest) << name;
        EXPECT_EQ(name.substr(name.rfind('.')), ".png") << name;
    }
    EXPECT_GT(pictures, 0);

    // 6. Exit: the frame closes, the program ends with 0 and the settings
    // hive holds the window's placement.
    TestSupport::runEventLoopFor(100);
    wxCommandEvent exit(wxEVT_BUTTON, KIVMain::exitButtonId);
    frame->button(mbExit)->GetEventHandler()->ProcessEvent(exit);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return run->frame() == nullptr; }, 30000));
    EXPECT_EQ(run->exit(), 0);
    std::string hive;
    ASSERT_TRUE(Files::readFileContent(std::string(std::getenv("KIVAPX_REGISTRY_DIR")) + "/HKEY_CURRENT_USER.xml", hive));
    EXPECT_NE(hive.find("\"KIVMain\""), std::string::npos) << hive;
}

} // namespace
