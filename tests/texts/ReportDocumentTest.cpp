/*
 * Builds one report from six made-up operations and checks it first as markup, then as a page
 * drawn by a browser. The fixture fills the operations from the disk and volume contexts, lets
 * buildReport make the document and its pictures, and saves the document beside them as
 * index.html. The first test searches the text and runs xmllint on the page; the second prints the
 * page and takes a screenshot, whose colours show whether the pictures arrived. A failed assertion
 * in SetUp keeps gtest from running the test body.
 */
#include "app/Operation/OperationTypes.h"
#include "core/ErrorCodes.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TestPaths.h"
#include "tests/texts/ReportDocument.h"
#include "tests/texts/ShippedTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace TextsTest
{
namespace
{

using namespace Operations;

class ReportDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTexts.started());
        FDisks = diskContexts();
        FVolumes = volumeContexts();
        // One of each category, a random kind for IOPS, a failure and a device that is gone.
        FOperations = {
            {okBenchmarkSequentialRead, osCompleted, ErrorCodes::resOK, 7250000, 1073741824, &FDisks[0]},
            {okBenchmarkRandomRead, osCompleted, ErrorCodes::resOK, 2000000, 65536000, &FDisks[3]},
            {okDiagnosticSequentialWrite, osFailed, ErrorCodes::resIOError, 1500000, 5242880, &FDisks[1]},
            {okRepairBackup, osCompleted, ErrorCodes::resOK, 60000000, 2147483648, &FVolumes[4]},
            {okRepairFormat, osPending, ErrorCodes::resOK, 0, 0, &FVolumes[0]},
            {okRepairRestore, osFailed, ErrorCodes::resAccessDenied, 0, 0, nullptr},
        };
        FDocument = buildReport(FTexts, FOperations, FFolder.path());
        FPage = FFolder.file("index.html");
        // The stream is a temporary, closed at the end of this statement, so the page is fully
        // written before xmllint or the browser opens it.
        std::ofstream(FPage) << FDocument;
    }

    ShippedTranslation FTexts;
    // FOperations points into these two vectors: they must not grow or be reassigned while the
    // operations are in use.
    std::vector<TextContext> FDisks, FVolumes;
    std::vector<ReportOperation> FOperations;
    TestSupport::TempDir FFolder;
    std::string FDocument;
    std::string FPage;
};

TEST_F(ReportDocument, IsValidHTMLWithoutFaults)
{
    EXPECT_EQ(faultIn(FDocument), "");
    const TestSupport::ChildOutcome lint = TestSupport::runChild("xmllint", {"--html", "--noout", FPage});
    ASSERT_TRUE(lint.started);
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();
    // Output on the error stream counts as a failure even when the exit code is 0.
    EXPECT_TRUE(lint.error.empty()) << lint.transcript();
    // No picture without a name; the gone device reads as such.
    EXPECT_EQ(FDocument.find("src=\"\""), std::string::npos);
    EXPECT_NE(FDocument.find("device no longer listed"), std::string::npos);
    // Hostile outside texts stay text.
    EXPECT_EQ(FDocument.find("<script>"), std::string::npos);
    // The escaped form must be present as well; otherwise a report that dropped the hostile disk's
    // revision would pass the check above.
    EXPECT_NE(FDocument.find("&lt;script&gt;"), std::string::npos);
}

TEST_F(ReportDocument, BrowserShowsThePicturesAndTheFigures)
{
    std::string text, reason;
    if (!TestSupport::HeadlessBrowser::available(reason))
        GTEST_SKIP() << reason;
    if (!TestSupport::haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    ASSERT_TRUE(TestSupport::HeadlessBrowser::printedText(FPage, text, reason)) << reason;
    // The figures the test computes: bytes / microseconds = MB/s; requests per second.
    char speed[32];
    // 1073741824 bytes in 7250000 microseconds give "148.1 MB/s".
    std::snprintf(speed, sizeof speed, "%.1f MB/s", 1073741824.0 / 7250000.0);
    EXPECT_NE(text.find(speed), std::string::npos) << speed << " in " << text;
    // 65536000 bytes in 2000000 microseconds give "32.8 MB/s"; in blocks of 512 bytes they are
    // 128000 requests in 2 seconds, hence 64,000 IOPS.
    std::snprintf(speed, sizeof speed, "%.1f MB/s", 65536000.0 / 2000000.0);
    EXPECT_NE(text.find(speed), std::string::npos) << speed;
    // The random run's requests: one block of 512 bytes each (the operation's own default).
    EXPECT_NE(text.find("64,000 IOPS"), std::string::npos) << text;
    // "00123 1E5" is the hostile disk's vendor and model; read as numbers they would turn into 123
    // and 100000.
    for (const char* part : {"KIVAPX report", "2026/12/12 18:30:00", "testhost", "Sequential read benchmark",
                             "Backup to an image", "device no longer listed", "Access denied", "read or write error",
                             "00123 1E5", "Waiting for Start"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    const std::string shot = FFolder.file("shot.png");
    ASSERT_TRUE(TestSupport::HeadlessBrowser::screenshot(FPage, shot, 1000, 3000, reason)) << reason;
    int status = 0;
    const std::string colours = TestSupport::runForOutput(
        "convert " + TestSupport::shellQuoted(shot) + " -format %c histogram:info:-", status);
    ASSERT_EQ(status, 0);
    // The histogram lists the colours with their hex values, so a single pixel of the exact
    // magenta or cyan is enough.
    EXPECT_NE(colours.find("#FF00FF"), std::string::npos) << "no operation picture on the page";
    EXPECT_NE(colours.find("#00FFFF"), std::string::npos) << "no device picture on the page";
}

} // namespace
} // namespace TextsTest
