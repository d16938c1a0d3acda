// The wizard's pages on the shipped texts, for every kind on the disk and on
// its volume: no placeholder caption or marker, the header on one line, and
// every id the pages ask for is shipped.

#include "app/Operation/OperationBackupRestore.h"
#include "app/Operation/OperationFormat.h"
#include "app/Operation/OperationWipe.h"
#include "app/Operation/PatternOperations.h"
#include "app/wizard/KIVWizardPageBackupRestore.h"
#include "app/wizard/KIVWizardPageConfigureBenchmark.h"
#include "app/wizard/KIVWizardPageConfigureDiagnostic.h"
#include "app/wizard/KIVWizardPageFormat.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "app/wizard/KIVWizardPageWipe.h"
#include "app/wizard/WizardControllerDiagnostics.h"
#include "app/wizard/WizardControllerRepair.h"
#include "app/wizard/WizardPatternFamily.h"
#include "tests/app/wizard/WizardTestKit.h"
#include "tests/support/GuardedFifo.h"
#include "tests/support/SocketNode.h"
#include "tests/support/TestPaths.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace TextsTest
{
namespace
{

using namespace Operations;
using WizardTest::PageHost;

// Fixture that hosts one wizard page at a time on the shipped texts. A test makes a page, hands it
// an operation or fills it by hand, shows it, reads its texts and destroys it. The page works on
// an operation the test owns, so that operation has to live until the page is destroyed.
class WizardPagesTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shipped texts go in before a test makes its first page, and recording is switched on
        // at the same point, so the ids requested by each page are there for
        // expectRecordedIDsShipped at the end of a test.
        useShippedTexts(FHost.controller());
        FHost.controller().translationManager()->FDefinitionEnabled = true;
    }

    // Shows the page, checks its texts and header, and destroys it.
    template <class Page>
    void check(Page* page, const std::string& what)
    {
        // Shown first, since the header's height below is only worth comparing once the page is on
        // its host.
        FHost.show(page);
        expectNoPlaceholder(labelsOf(page), what);
        const wxString header = page->header()->GetLabel();
        EXPECT_FALSE(header.empty()) << what;
        EXPECT_EQ(header.Find('\n'), wxNOT_FOUND) << what << ": " << header;
        // A label can wrap on screen without holding a newline, so the height is measured too.
        // With a character height of 16, a header of 31 pixels passes and one of 32 fails.
        EXPECT_LT(page->header()->GetSize().y, 2 * page->header()->GetCharHeight()) << what << ": two lines";
        // The page is gone after this, so callers must not touch the pointer once check() returns.
        page->Destroy();
    }

    // Works for each page class with a pageId and the usual wxWidgets constructor order of parent,
    // id, position, size and style. The caller has to get rid of the page, through check() or
    // Destroy(). The fixed width of 400 also decides whether a header fits on one line.
    template <class Page>
    Page* make()
    {
        return new Page(FHost.frame(), Page::pageId, wxDefaultPosition, wxSize(400, 300), wxTAB_TRAVERSAL);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own host.
    PageHost FHost;
};

TEST_F(WizardPagesTexts, EveryPageOnTheDiskAndTheVolume)
{
    // The whole set runs once for the disk and once for the volume, because texts may differ
    // between the two.
    for (const char* device : {PageHost::diskId, PageHost::volumeId})
    {
        const std::string where = std::string(" on ") + device;
        // Relies on the pattern kinds being numbered without gaps, from the first diagnostic to
        // the last benchmark.
        for (int32_t kind = okDiagnosticSequentialRead; kind <= okBenchmarkButterflyWrite; ++kind)
        {
            std::unique_ptr<OperationPatternIO> operation;
            switch (kind)
            {
            case okDiagnosticSequentialRead: operation = std::make_unique<OperationDiagnosticSequentialRead>(device); break;
            case okDiagnosticRandomRead: operation = std::make_unique<OperationDiagnosticRandomRead>(device); break;
            case okDiagnosticButterflyRead: operation = std::make_unique<OperationDiagnosticButterflyRead>(device); break;
            case okDiagnosticSequentialWrite: operation = std::make_unique<OperationDiagnosticSequentialWrite>(device); break;
            case okDiagnosticRandomWrite: operation = std::make_unique<OperationDiagnosticRandomWrite>(device); break;
            case okDiagnosticButterflyWrite: operation = std::make_unique<OperationDiagnosticButterflyWrite>(device); break;
            case okBenchmarkSequentialRead: operation = std::make_unique<OperationBenchmarkSequentialRead>(device); break;
            case okBenchmarkRandomRead: operation = std::make_unique<OperationBenchmarkRandomRead>(device); break;
            case okBenchmarkButterflyRead: operation = std::make_unique<OperationBenchmarkButterflyRead>(device); break;
            case okBenchmarkSequentialWrite: operation = std::make_unique<OperationBenchmarkSequentialWrite>(device); break;
            case okBenchmarkRandomWrite: operation = std::make_unique<OperationBenchmarkRandomWrite>(device); break;
            // Stands for okBenchmarkButterflyWrite, the last kind of the range. A kind added
            // inside the range needs its own case, or it would be built as a butterfly write while
            // its messages carry another name.
            default: operation = std::make_unique<OperationBenchmarkButterflyWrite>(device); break;
            }
            // The numbers are set before setOperation, so the page starts from an operation that
            // is already filled in.
            operation->blocksPerOperation = 128;
            operation->maxMB = 1024;
            operation->maxSeconds = 30;
            const std::string what = operationKindName(kind) + where;
            // The two families have separate settings pages, so the page class follows the kind.
            // The operation stays owned by the loop body and is freed only after check() has
            // destroyed the page.
            if (isBenchmarkKind(kind))
            {
                auto* page = make<KIVWizardPageConfigureBenchmark>();
                page->setOperation(operation.get());
                check(page, what);
            }
            else
            {
                auto* page = make<KIVWizardPageConfigureDiagnostic>();
                page->setOperation(operation.get());
                check(page, what);
            }
        }
        // The wipe and format operations live on the stack of the device loop and so outlast their
        // pages.
        OperationWipe wipe(device);
        auto* wipePage = make<KIVWizardPageWipe>();
        wipePage->setOperation(&wipe);
        check(wipePage, "wipe" + where);
        OperationFormat format(device);
        auto* formatPage = make<KIVWizardPageFormat>();
        formatPage->setOperation(&format);
        check(formatPage, "format" + where);
        // Backup and restore share one page class, which gets its operation through their common
        // base. Both are run because the captions can depend on the direction.
        for (const bool backup : {true, false})
        {
            std::unique_ptr<OperationBackupRestore> copy;
            if (backup)
                copy = std::make_unique<OperationBackup>(device);
            else
                copy = std::make_unique<OperationRestore>(device);
            copy->fileName = "/home/user/disk.img";
            auto* page = make<KIVWizardPageBackupRestore>();
            page->setOperation(copy.get());
            check(page, (backup ? "backup" : "restore") + where);
        }
    }
    // Asked once, after both devices, so that it covers the ids of all the pages above. The ids
    // named below come from different pages and show that the record was really filled; without
    // them an empty record would pass.
    const std::set<std::string> recorded = expectRecordedIDsShipped(*FHost.controller().translationManager());
    for (const char* id : {"OperationPage.WizardHeader", "OperationPage.WizardFooter", "OperationPage.LabelBlocksPrefix",
                           "OperationPage.LabelWipeMethodPrefix", "WipeMethod.TwoPassRandom", "FileSystem.NTFS",
                           "OperationPage.LabelFileNamePrefix"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

// A task on the volume covers the volume alone: its settings page and the
// question asked when it is ticked say so, not "every block of the device"
// and its partitions.
TEST_F(WizardPagesTexts, TasksOnTheVolumeSpeakOfTheVolume)
{
    // Labels are wrapped with newlines, so a phrase may be split across lines. "of the\nvolume"
    // becomes "of the volume" and can be searched for.
    const auto plain = [](const wxString& text) {
        wxString line = text;
        line.Replace("\n", " ");
        return std::string(line.utf8_string());
    };
    // Both operations are declared at test scope because the two pages exist side by side until
    // the loop below shows and destroys them one after the other.
    OperationWipe wipe(PageHost::volumeId);
    auto* wipePage = make<KIVWizardPageWipe>();
    wipePage->setOperation(&wipe);
    OperationDiagnosticRandomWrite diagnostic(PageHost::volumeId);
    auto* diagnosticPage = make<KIVWizardPageConfigureDiagnostic>();
    diagnosticPage->setOperation(&diagnostic);
    // The casts bring two page classes to their common base, without which the braced list would
    // have no single type.
    for (KIVWizardSettingsPage* page :
         {static_cast<KIVWizardSettingsPage*>(wipePage), static_cast<KIVWizardSettingsPage*>(diagnosticPage)})
    {
        FHost.show(page);
        const std::string footer = plain(page->footer()->GetLabel());
        EXPECT_NE(footer.find(" of the volume"), std::string::npos) << footer;
        // Checked as well as the line above, since a footer that mentions both the volume and the
        // device would pass the first search.
        EXPECT_EQ(footer.find(" of the device"), std::string::npos) << footer;
        page->Destroy();
    }

    KIVDevice* volume = FHost.controller().findDevice(PageHost::volumeId);
    ASSERT_NE(volume, nullptr);
    WizardControllerDiagnostics diagnostics(volume);
    WizardControllerRepair repair(volume);
    // Rows count from zero in the list page of the named controller: row 3 of the diagnostics is
    // the sequential write, row 3 of the repairs the restore. The controllers are held by
    // reference, so each serves two entries in turn.
    const struct
    {
        WizardController& controller;
        size_t row;
        const char* task;
    } writes[] = {{diagnostics, 3, "sequential write"},
                  {diagnostics, 5, "butterfly write"},
                  {repair, 1, "wipe"},
                  {repair, 3, "restore"}};
    for (const auto& write : writes)
    {
        // A new list page for each entry, so no tick from the entry before is left on it. The cast
        // fails, and the test stops, if page 0 is not the operation list.
        auto* page = dynamic_cast<KIVWizardPageOperationList*>(write.controller.createPage(0, FHost.frame()));
        ASSERT_NE(page, nullptr);
        FHost.show(page);
        WizardTest::ShownMessage shown;
        // Ticking the box opens a modal question, which would block the test. The hook answers No
        // and keeps the text and the number of windows in shown.
        wxTEST_DIALOG(WizardTest::clickOn(page->rowCheckBox(write.row)), WizardTest::ExpectMessageWindow(wxNO, shown));
        const std::string question = plain(shown.text);
        // One click must ask exactly once; zero means the write was offered without a question.
        EXPECT_EQ(shown.count, 1) << write.task;
        EXPECT_NE(question.find("file system"), std::string::npos) << write.task << ": " << question;
        EXPECT_NE(question.find("volume?"), std::string::npos) << write.task << ": " << question;
        EXPECT_EQ(question.find("partition"), std::string::npos) << write.task << ": " << question;
        // The controller leaves the page while it still exists; the next entry for the same
        // controller then creates page 0 again.
        write.controller.leavePage(0);
        page->Destroy();
    }
}

// A benchmark of the volume measures the volume: every text of its page
// says so, the start position and what is measured alike.
TEST_F(WizardPagesTexts, AVolumesBenchmarkPageSpeaksOfTheVolume)
{
    // Reading and writing have different sentences about what is measured, so both are tried.
    for (const bool write : {false, true})
    {
        SCOPED_TRACE(write ? "write" : "read");
        std::unique_ptr<OperationPatternIO> benchmark;
        if (write)
            benchmark = std::make_unique<OperationBenchmarkSequentialWrite>(PageHost::volumeId);
        else
            benchmark = std::make_unique<OperationBenchmarkSequentialRead>(PageHost::volumeId);
        auto* page = make<KIVWizardPageConfigureBenchmark>();
        page->setOperation(benchmark.get());
        FHost.show(page);
        std::string shown;
        // The labels are joined into one string so that a single search can rule out "the device"
        // on the whole page. Each label is copied because its newlines are replaced, and the " | "
        // between them keeps a phrase from matching across two labels.
        for (std::string label : labelsOf(page))
        {
            std::replace(label.begin(), label.end(), '\n', ' ');
            shown += label + " | ";
        }
        EXPECT_NE(shown.find("% of the volume"), std::string::npos) << shown;
        EXPECT_NE(shown.find(write ? "how fast the volume writes" : "how fast the volume reads"), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("the device"), std::string::npos) << shown;
        page->Destroy();
    }
}

// The format page offers FAT as the FAT the volume's size gets: 900 blocks
// of 512 bytes make FAT12.
TEST_F(WizardPagesTexts, TheFormatPageNamesTheFATTheSizeGets)
{
    OperationFormat format(PageHost::volumeId);
    auto* page = make<KIVWizardPageFormat>();
    page->setOperation(&format);
    FHost.show(page);
    // 900 blocks of 512 bytes are 460,800 bytes. Even with one block per cluster that is at most
    // 900 clusters, far below the 4,085 at which FAT16 begins. The entry must say so by name, not
    // just "FAT".
    EXPECT_EQ(page->fileSystem()->GetString(0), "FAT12");
    EXPECT_EQ(page->fileSystem()->GetString(1), "NTFS");
    // The FAT entry is also the one chosen when the page opens.
    EXPECT_EQ(page->fileSystem()->GetSelection(), 0);
    page->Destroy();
}

// The sliders carry no value labels of their own: the shipped row captions
// must tell the chosen number, or moving a slider shows nothing.
TEST_F(WizardPagesTexts, SettingsRowsShowTheChosenValues)
{
    const KIVDevice* disk = FHost.controller().findDevice(PageHost::diskId);
    // Kept to the end of the test, as the page below writes its settings into it or reads them
    // from it.
    const std::unique_ptr<OperationPatternIO> benchmark(Wizard::makePatternOperation(okBenchmarkSequentialWrite, disk));
    ASSERT_NE(benchmark, nullptr);
    auto* page = make<KIVWizardPageConfigureBenchmark>();
    page->setOperation(benchmark.get());
    FHost.show(page);
    // GetLabelText drops mnemonic markers, so an ampersand in a caption cannot break up the
    // searched text.
    const auto label = [](wxStaticText* text) { return std::string(text->GetLabelText().utf8_string()); };
    // Each slider is paired with the caption beside it, a value to move to and the number with its
    // unit that the caption must then show.
    const struct
    {
        wxSlider* slider;
        wxStaticText* text;
        int value;
        const char* shown;
    } moves[] = {{page->maxTime(), page->maxTimeText(), 77, "77 s"},
                 {page->maxData(), page->maxDataText(), 4321, "4321 MB"},
                 {page->startPos(), page->startPosText(), 37, "37 %"}};
    for (const auto& move : moves)
    {
        WizardTest::moveSlider(move.slider, move.value);
        EXPECT_NE(label(move.text).find(move.shown), std::string::npos) << label(move.text);
        // The caption with its number still fits beside the slider.
        EXPECT_LE(move.text->GetBestSize().x, move.text->GetSize().x) << label(move.text);
    }
    // Choosing by index: entry 9 stands for 512 blocks, and entry 7 on the diagnostic page for
    // 128, which are 2 to the power of the index. A change to the list of block sizes has to be
    // followed here.
    WizardTest::pickChoice(page->blocks(), 9);
    EXPECT_NE(label(page->blocksText()).find("512"), std::string::npos) << label(page->blocksText());
    page->Destroy();

    // The diagnostic page is another class with a blocks row of its own, so its caption is checked
    // separately.
    const std::unique_ptr<OperationPatternIO> diagnostic(Wizard::makePatternOperation(okDiagnosticRandomWrite, disk));
    ASSERT_NE(diagnostic, nullptr);
    auto* diagnosticPage = make<KIVWizardPageConfigureDiagnostic>();
    diagnosticPage->setOperation(diagnostic.get());
    FHost.show(diagnosticPage);
    WizardTest::pickChoice(diagnosticPage->blocks(), 7);
    EXPECT_NE(label(diagnosticPage->blocksText()).find("128"), std::string::npos)
        << label(diagnosticPage->blocksText());
    diagnosticPage->Destroy();
}

// An image path that names no regular file: the refusal says what stands
// there.
TEST_F(WizardPagesTexts, AnImageThatIsNoFileIsNamedForWhatItIs)
{
    TestSupport::TempDir dir;
    // Opening a FIFO for reading blocks until a writer comes. The guard keeps a check that opens
    // the path from hanging the test and remembers whether it had to step in.
    TestSupport::GuardedFifo fifo(dir.file("pipe.img"));
    ASSERT_TRUE(fifo.made());
    TestSupport::SocketNode socket(dir.file("socket.img"));
    ASSERT_TRUE(socket.FBound);
    std::filesystem::create_directory(dir.file("folder.img"));
    // One path for each kind of thing that can stand where an image is expected. The first three
    // are made in the temporary folder, the last is a device that the system provides.
    const struct
    {
        std::string path;
        const char* kind;
    } cases[] = {{fifo.path(), "a FIFO"},
                 {dir.file("socket.img"), "a socket"},
                 {dir.file("folder.img"), "a folder"},
                 {"/dev/null", "a character device"}};
    for (const auto& c : cases)
    {
        // A new operation for each case, so the empty fileName checked below cannot stem from an
        // earlier one.
        OperationRestore restore(PageHost::diskId);
        auto* page = make<KIVWizardPageBackupRestore>();
        page->setOperation(&restore);
        FHost.show(page);
        WizardTest::ShownFileDialog dialog;
        WizardTest::ShownMessage message;
        // The hook expects two windows in this order: the file dialog, confirmed with the path,
        // and then the message that refuses it.
        wxTEST_DIALOG(WizardTest::clickOn(page->browse()),
                      WizardTest::ExpectFileDialog(wxString::FromUTF8(c.path), wxID_OK, dialog),
                      WizardTest::ExpectMessageWindow(wxOK, message));
        EXPECT_EQ(message.count, 1) << c.path;
        // The window wraps its text.
        wxString text = message.text;
        text.Replace("\n", " ");
        EXPECT_TRUE(text.Contains(wxString::FromUTF8(c.path + " is " + c.kind))) << text;
        EXPECT_TRUE(text.Contains("not a regular file")) << text;
        // A refused path must not reach the operation, or the restore would carry it on although
        // the user was told no.
        EXPECT_EQ(restore.fileName, "") << c.path;
        page->Destroy();
    }
    // Asked after all cases, because a reader that the guard freed would otherwise look like an
    // ordinary refusal.
    EXPECT_FALSE(fifo.freedAStuckReader()) << "the check waited for a writer";
}

// The operation list page with the texts its controller gives it.
TEST_F(WizardPagesTexts, OperationListPageOfEachFamily)
{
    KIVController& controller = FHost.controller();
    for (const char* category : {"Diagnostic", "Benchmark", "Repair"})
    {
        // The device's variables go in first and the category on top, since the header and footer
        // are translated before the first operation is added.
        Translation::VariableSet set;
        controller.findDevice(PageHost::diskId)->exportVariables(set);
        set.set("OperationCategory", category);
        auto* page = make<KIVWizardPageOperationList>();
        page->setHeader(controller.translate("SelectOperationPage.Header", &set));
        page->setFooter(controller.translate("SelectOperationPage.Footer", &set));
        // Tries kinds 0 to 15 and skips those of other categories. A kind numbered 16 or higher
        // would not reach any of the lists, so the bound has to grow with the kinds.
        for (int32_t kind = 0; kind < 16; ++kind)
        {
            if (operationCategoryName(kind) != std::string(category))
                continue;
            // One set serves all rows, so the values of the row before are replaced each time.
            set.replace("OperationName", operationKindName(kind));
            set.replace("OperationIOType", isWriteKind(kind) ? "Write" : "Read");
            set.replace("OperationCategory", operationCategoryName(kind));
            // Only a write gets a warning text; a read passes an empty string.
            page->addOperation(controller.translate("SelectOperationPage.OperationLabel", &set), false, true,
                               isWriteKind(kind) ? controller.translate("SelectOperationPage.OperationWarning", &set)
                                                 : wxString());
        }
        check(page, std::string("operation list of ") + category);
    }
    expectRecordedIDsShipped(*controller.translationManager());
}

} // namespace
} // namespace TextsTest
