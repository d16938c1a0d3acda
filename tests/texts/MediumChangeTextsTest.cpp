// A run that stopped because the medium under its descriptor changed: the
// row, the report's list and its entry name the node and the change, and
// never show what was read as figures of the device chosen.

#include "app/Operation/OperationTypes.h"
#include "app/gui/StatusVariables.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

namespace TextsTest
{
namespace
{

using namespace Operations;

// The set the grid shows a run of that kind with on the first disk.
Translation::VariableSet lineOf(OperationKind kind, const OperationStatus& status)
{
    Translation::VariableSet line = diskContexts().front().variables;
    exportOperation(kind, line);
    exportStatusVariables(status, line);
    return line;
}

TEST(MediumChangeTexts, TheRowAndTheReportNameTheChangeAndCreditNoFigures)
{
    ShippedTranslation texts;
    ASSERT_TRUE(texts.started());
    struct Case
    {
        OperationKind kind;
        bool namesTheImage;
    };
    const Case cases[] = {{okRepairBackup, true}, {okDiagnosticSequentialRead, false}, {okRepairWipe, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(operationKindName(c.kind));
        OperationStatus status;
        status.state = osFailed;
        status.result = ErrorCodes::resNotReady;
        status.changedNode = "/dev/loop7";
        status.progress = 0.4f;
        status.elapsedUS = 2500000;
        status.ioByteCount = 3u << 20;
        const Translation::VariableSet line = lineOf(c.kind, status);
        // What the result alone says, and the figures of what was read.
        const std::string general = texts.text("Result.resNotReady", &line);
        for (const std::string& shown : shownRunTexts(texts, line))
        {
            EXPECT_NE(shown.find("The medium at /dev/loop7 was changed during the run"), std::string::npos) << shown;
            EXPECT_EQ(shown.find(general), std::string::npos) << shown;
            EXPECT_EQ(shown.find("3.1 MB"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("until the failure"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("no image was kept") != std::string::npos, c.namesTheImage) << shown;
            EXPECT_EQ(faultIn(shown), "") << shown;
        }
        EXPECT_NE(shownRunTexts(texts, line).back().find("none: the medium was changed during the run"),
                  std::string::npos);
        // The same run failed for another reason shows what it did until then.
        status.changedNode.clear();
        status.result = ErrorCodes::resIOError;
        const Translation::VariableSet failedLine = lineOf(c.kind, status);
        const std::vector<std::string> failed = shownRunTexts(texts, failedLine);
        const size_t figures = failed.back().find("until the failure: ");
        EXPECT_NE(figures, std::string::npos) << failed.back();
        EXPECT_NE(failed.back().find("3.1 MB", figures), std::string::npos) << failed.back();
        for (const std::string& shown : failed)
            EXPECT_EQ(shown.find("changed during the run"), std::string::npos) << shown;
    }
}

} // namespace
} // namespace TextsTest
