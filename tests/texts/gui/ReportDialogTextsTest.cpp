// The report dialog on the shipped texts with operations in every state: its
// captions, its selection lines and its preview, and every id it asks for.

#include "tests/app/gui/ReportDialogFixture.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

namespace TextsTest
{
namespace
{

using namespace Operations;

// Adds one benchmark operation for each state from pending to failed, plus a restore on a device
// that is not listed, then opens the report dialog on them. Labels and preview are copied inside
// the modal callback and checked after it closes. The ids recorded along the way must all be
// shipped, so recording starts before any operation is added.
TEST(ReportDialogTexts, EveryStateShownWithShippedTextsOnly)
{
    GuiTest::ReportRun run(GuiTest::reportDialogOEM(), "");
    useShippedTexts(run.controller());
    Translation::TranslationManager& manager = *run.controller().translationManager();
    manager.FDefinitionEnabled = true;
    for (int32_t state = osPending; state <= osFailed; ++state)
    {
        // The parity of the state's value picks the device, so the report holds entries for both
        // the disk and its volume.
        GuiTest::StubOperation& operation = run.add(okBenchmarkSequentialRead, state % 2 ? "/dev/sda1" : "/dev/sda",
                                                    kindVariables(okBenchmarkSequentialRead));
        OperationStatus status = operation.getStatus();
        status.state = static_cast<OperationState>(state);
        // Only the failed state carries an error; its text is the "The device is in use" looked
        // for in the preview.
        status.result = state == osFailed ? ErrorCodes::resSharingViolation : ErrorCodes::resOK;
        // Together with the byte count this fixes the rate: 300,000,000 bytes in 2,000,000
        // microseconds is 150,000,000 bytes per second, the "150.0 MB/s" expected below.
        status.elapsedUS = 2000000;
        status.ioByteCount = 300000000;
        status.progress = 0.5f;
        operation.setStatus(status);
    }
    // Its status is left as added; it is here for the "device no longer listed" text.
    run.add(okRepairRestore, "/dev/gone", kindVariables(okRepairRestore));

    GuiTest::OpenReport report;
    std::vector<std::string> labels;
    std::string preview;
    TestSupport::showModalWith(*report, [&] {
        labels = labelsOf(&*report);
        preview = report.previewText();
        report->EndModal(wxID_OK);
    });
    expectNoPlaceholder(labels, "the report dialog");
    for (const char* text : {"KIVAPX report", "Tasks in the report", "Preview", "All", "None", "Invert", "Save",
                             "Print", "Close"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    EXPECT_EQ(faultIn(preview), "") << preview;
    for (const char* part : {"150.0 MB/s", "Waiting for Start", "The device is in use", "device no longer listed"})
        EXPECT_NE(preview.find(part), std::string::npos) << part << " in " << preview;

    const std::set<std::string> recorded = expectRecordedIDsShipped(manager);
    for (const char* id : {"WindowReport.Title", "WindowReport.ReportSelectionList.Line1", "WindowReport.HTMLDocument",
                           "OperationStatus.Failed", "Result.resSharingViolation"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

} // namespace
} // namespace TextsTest
