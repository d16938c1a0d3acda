// A restore whose image is missing, unreadable or of another size when it
// runs: the row, the report's list and its entry name the image and why it
// could not be used, not the general text of the result, which would send
// the user to check a name and press Rescan, or to start with root rights.

#include "app/Operation/OperationBackupRestore.h"
#include "app/gui/StatusVariables.h"
#include "tests/app/Operation/OperationTestKit.h"
#include "tests/support/AsNobody.h"
#include "tests/support/DiskImages.h"
#include "tests/support/TestPaths.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace TextsTest
{
namespace
{

using namespace Operations;

constexpr uint64_t deviceBlocks = 64;

// The set the grid shows a restore of the image onto a disk of 64 blocks
// with, after the run ended as the worker ends it: begin, and when begin
// passed, ticks until the last; `meanwhile` runs between begin and the first
// tick.
Translation::VariableSet failedRestore(const std::string& image, const Translation::VariableSet& disk,
                                       const std::function<void()>& meanwhile)
{
    OperationTests::RepairRun<OperationRestore> restore(512, deviceBlocks);
    restore.fileName = image;
    const ErrorCodes::EResult begun = restore.begin(nullptr);
    OperationStatus status = restore.getStatus();
    status.result = begun;
    if (begun == ErrorCodes::resOK)
    {
        meanwhile();
        while (restore.tick(-1))
        {
        }
        status = restore.getStatus();
    }
    restore.end();
    status.state = osFailed;
    Translation::VariableSet line = disk;
    restore.exportVariables(line);
    exportStatusVariables(status, line);
    return line;
}

TEST(ImageOutcomeTexts, ARestoreNamesTheImageAndWhyItCouldNotBeUsed)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    TestSupport::TempDir dir;
    const std::string image = dir.file("week 12 & <old>.img");
    const auto nothing = [] {};
    struct Case
    {
        const char* name;
        std::string path;
        std::function<void()> prepare;
        std::function<void()> meanwhile;
        const char* why;
    };
    const Case cases[] = {
        {"missing", image, nothing, nothing, " is missing"},
        {"in a missing folder", dir.file("gone/disk.img"), nothing, nothing, "The folder of the image file "},
        {"smaller than the device", image, [&] { TestSupport::makeImage(image, (deviceBlocks - 1) * 512); }, nothing,
         " is smaller than the device"},
        {"larger than the device", image, [&] { TestSupport::makeImage(image, (deviceBlocks + 1) * 512); }, nothing,
         " is larger than the device"},
        {"emptied while the restore ran", image, [&] { TestSupport::makeImage(image, deviceBlocks * 512); },
         [&] { ASSERT_EQ(::truncate(image.c_str(), 0), 0); }, " is smaller than the device: it ended early"},
    };
    const Translation::VariableSet disk = diskContexts().front().variables;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(image);
        c.prepare();
        const Translation::VariableSet line = failedRestore(c.path, disk, c.meanwhile);
        const std::string result = line.find("OperationStatusResult");
        ASSERT_NE(result, "resOK");
        // What the result alone says, naming no file.
        const std::string general = texts.text("Result." + result, &line);
        const std::vector<std::string> shown = shownRunTexts(texts, line);
        for (size_t at = 0; at < shown.size(); ++at)
        {
            // The report's entry is HTML, the file name escaped in it.
            const std::string path = at < 2 || c.path != image ? c.path : dir.file("week 12 &amp; &lt;old&gt;.img");
            EXPECT_NE(shown[at].find(path), std::string::npos) << shown[at];
            EXPECT_NE(shown[at].find(c.why), std::string::npos) << shown[at];
            EXPECT_EQ(shown[at].find(general), std::string::npos) << shown[at];
            EXPECT_EQ(faultIn(shown[at]), "") << shown[at];
        }
    }
}

// Root may read any file: the image is refused to a user who may not, and
// the row names it instead of asking for root rights.
TEST(ImageOutcomeTexts, AnImageTheUserMayNotReadIsNamedWithTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file that nobody may not read";
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    TestSupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string image = dir.file("root's.img");
    TestSupport::makeImage(image, deviceBlocks * 512);
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    const Translation::VariableSet disk = diskContexts().front().variables;
    const TestSupport::NobodyOutcome child = TestSupport::asNobody([&](std::string& shown) {
        const Translation::VariableSet line = failedRestore(image, disk, [] {});
        shown = shownRunTexts(texts, line).front();
        return line.find("OperationStatusResult") == "resAccessDenied" ? 0 : 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "not refused for its rights: " << child.output;
    EXPECT_NE(child.output.find(image + " could not be opened: the system denied access"), std::string::npos)
        << child.output;
    for (const char* advice : {"sudo", "\"disk\" group", "Rescan"})
        EXPECT_EQ(child.output.find(advice), std::string::npos) << advice << " in " << child.output;
}

} // namespace
} // namespace TextsTest
