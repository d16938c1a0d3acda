/*
 * Drives the report dialog through its own controls and checks the selection grid, the preview,
 * saving and printing. The dialog tests build a ReportRun first, add operations where they need
 * them, and then open the dialog. Clicks change the selection and leave the preview dirty until a
 * refresh or an idle event rebuilds it; its text is then searched for ENTRY, the word that marks
 * one operation's entry. The save tests answer the modal dialogs with a list of expectations in
 * the order in which the dialogs appear. Checks that need a browser, ps2ascii or root rights skip
 * themselves where these are missing.
 */
#include "app/MessageWindow.h"
#include "app/gui/KIVReport.h"
#include "app/gui/ReportHTMLWindow.h"
#include "core/FileContent.h"
#include "core/TextConversion.h"
#include "core/TimeValues.h"
#include "framework/OEMLookup.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/app/gui/ReportDialogFixture.h"
#include "tests/app/gui/ReportPrintTargets.h"
#include "tests/support/BrowserCheck.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/DiskImages.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/WxTesting.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/html/htmprint.h>
#include <wx/prntbase.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using GuiTest::count;
using GuiTest::reportDialogOEM;
using GuiTest::dialogStrings;
using GuiTest::kindIcon;
using GuiTest::OpenReport;
using GuiTest::ReportRun;
namespace fs = std::filesystem;

// Without operations the page keeps its head and tail with no entry between them. Reading
// previewText is what turns the dirty preview into a clean one, so the two isPreviewDirty checks
// must stay on either side of it.
TEST(ReportDialog, NoOperationsShowTheSkeleton)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    OpenReport dialog;
    EXPECT_EQ(dialog->GetTitle(), "Report title");
    EXPECT_EQ(dialog->GetSize(), wxSize(800, 560)) << "no fitting";
    EXPECT_EQ(dialog->selectionGrid()->GetNumberRows(), 0);
    EXPECT_TRUE(dialog->isPreviewDirty());
    const std::string text = dialog.previewText();
    EXPECT_NE(text.find("HEAD"), std::string::npos) << text;
    EXPECT_NE(text.find("TAIL"), std::string::npos) << text;
    EXPECT_EQ(count(text, "ENTRY"), 0u) << text;
    EXPECT_FALSE(dialog->isPreviewDirty());

    // The main window may make it by class name.
    wxObject* made = wxCreateDynamicObject("KIVReport");
    // wxCreateDynamicObject gives null for a class that is not registered, and a dynamic_cast of
    // null stays null, so a lost registration fails this check instead of crashing. Deleting null
    // afterwards does nothing.
    EXPECT_NE(dynamic_cast<KIVReport*>(made), nullptr);
    delete made;
}

// A cell holds the row's index and, once a button or a click has set it, its state: "0" is an
// untouched row, "0:off" and "0:on" are set ones. An untouched row counts as selected, as the
// three entries in the first preview show.
TEST(ReportDialog, SelectionButtonsAndCheckBoxClicks)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    run.add(Operations::okRepairWipe, "/dev/sda1");
    run.add(Operations::okDiagnosticRandomRead, "/dev/sda");
    OpenReport dialog;
    EXPECT_EQ(dialog.cells(), (std::vector<std::string>{"0", "1", "2"})) << "every row starts selected";
    EXPECT_EQ(count(dialog.previewText(), "ENTRY"), 3u);

    dialog.click(KIVReport::selectNoneButtonId);
    EXPECT_EQ(dialog.cells(), (std::vector<std::string>{"0:off", "1:off", "2:off"}));
    EXPECT_TRUE(dialog->isPreviewDirty());
    // The check box lies at x 6 to 17; the text beside it does not switch.
    dialog.clickCell(1, 25);
    EXPECT_EQ(dialog.cells()[1], "1:off");
    // 5 and 6 lie on either side of the box's left edge: one pixel before it leaves the row off,
    // its first pixel turns the row on.
    dialog.clickCell(1, 5);
    EXPECT_EQ(dialog.cells()[1], "1:off");
    dialog.clickCell(1, 6);
    EXPECT_EQ(dialog.cells()[1], "1:on");
    const std::string one = dialog.previewText();
    EXPECT_EQ(count(one, "ENTRY"), 1u) << one;
    EXPECT_NE(one.find("ENTRY RepairWipe"), std::string::npos) << one;

    // Toggling inverts each row by itself, so off, on, off becomes on, off, on, and a second
    // toggle must give back exactly the starting cells.
    const std::vector<std::string> before = dialog.cells();
    dialog.click(KIVReport::toggleButtonId);
    EXPECT_EQ(dialog.cells(), (std::vector<std::string>{"0:on", "1:off", "2:on"}));
    dialog.click(KIVReport::toggleButtonId);
    EXPECT_EQ(dialog.cells(), before);
    dialog.click(KIVReport::selectAllButtonId);
    EXPECT_EQ(dialog.cells(), (std::vector<std::string>{"0:on", "1:on", "2:on"}));
}

// The idle events are sent by hand, so the test decides when the dialog gets its chance to
// rebuild. Between these calls no event loop runs that could deliver others.
TEST(ReportDialog, IdleRebuildsAtMostOncePerSecond)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okRepairWipe, "/dev/sda");
    OpenReport dialog;
    wxIdleEvent idle;
    // The integer division cuts the clock to whole seconds: 12.95 s gives 12 and 13.00 s gives 13,
    // so two moments 50 ms apart can still lie in different seconds.
    const auto nowSecond = [] { return Utils::nowMicroseconds() / 1000000; };
    // Polls every 5 ms until the whole second changes, which leaves the caller nearly a full
    // second before the next change.
    const auto awaitNextSecond = [&nowSecond] {
        const uint64_t second = nowSecond();
        while (nowSecond() == second)
            ::usleep(5000);
    };
    // A rebuild, the changes and the idle event after them must share one
    // second for the wait to show: each round starts as a second begins, and a
    // round that a busy machine stretched past its second is tried again.
    bool sharedASecond = false;
    for (int round = 0; round < 10 && !sharedASecond; ++round)
    {
        awaitNextSecond();
        const uint64_t second = nowSecond();
        // In the first round the new dialog is still dirty; in a repeated one the clicks of the
        // last round may have left it dirty, or a late idle event may have rebuilt it already. The
        // check holds in each case.
        dialog->ProcessWindowEvent(idle);
        EXPECT_FALSE(dialog->isPreviewDirty()) << "an idle event in a new second rebuilds the preview";
        dialog.click(KIVReport::selectNoneButtonId);
        dialog.click(KIVReport::selectAllButtonId);
        dialog->ProcessWindowEvent(idle);
        const bool dirty = dialog->isPreviewDirty();
        // The clock is read last: an unchanged second proves that the rebuild, both clicks and the
        // idle event all lay within it. A stretched round proves nothing about the limit, so its
        // value of dirty is dropped.
        if (nowSecond() != second)
            continue;
        sharedASecond = true;
        EXPECT_TRUE(dirty) << "changes within the second of a rebuild wait for the next second";
    }
    // Ten stretched rounds end in a failure here; otherwise the test could pass without having
    // checked the limit at all.
    ASSERT_TRUE(sharedASecond) << "no round of a rebuild and two clicks fitted into one second";
    // The changes that had to wait are still pending, so the first idle event of the next second
    // has to pick them up without another click.
    awaitNextSecond();
    dialog->ProcessWindowEvent(idle);
    EXPECT_FALSE(dialog->isPreviewDirty());
}

// The document and each entry count how often they are made; "Counts"
// reads both back.
const std::string countingReport =
    GuiTest::stringEntry("WindowReport.HTMLDocument",
                         "${documents = (documents or 0) + 1 "
                         "return '<html><body><p>HEAD</p>%REPORT%<p>TAIL</p></body></html>'}") +
    GuiTest::stringEntry("WindowReport.HTMLReportEntry",
                         "${entries = (entries or 0) + 1 "
                         "return '<p>ENTRY ' .. OperationName .. ' ' .. OperationStatusState .. '</p>'}") +
    GuiTest::stringEntry("Counts", "${return tostring(documents or 0) .. ' ' .. tostring(entries or 0)}");

// Returns the running totals as "documents entries", so "2 4" means two pages and four entries
// made so far. The counters are globals of the report scripts and only grow within a run, which is
// why the tests compare sums and not single steps.
std::string documentsAndEntries(ReportRun& run)
{
    return Utils::toUtf8(run.controller().translate("Counts", nullptr));
}

TEST(ReportDialog, ThePreviewIsRebuiltOnlyForAChangeItShows)
{
    ReportRun run(reportDialogOEM(), countingReport);
    // These references lead to the very operations that the run's manager holds, so a later
    // setState changes what the dialog reports on.
    GuiTest::StubOperation& shown = run.add(Operations::okRepairWipe, "/dev/sda");
    GuiTest::StubOperation& hidden = run.add(Operations::okRepairWipe, "/dev/sda1");
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    OpenReport dialog;
    EXPECT_EQ(count(dialog.previewText(), "ENTRY"), 3u);
    EXPECT_EQ(documentsAndEntries(run), "1 3");
    dialog->refreshPreview();
    dialog->refreshPreview();
    EXPECT_EQ(documentsAndEntries(run), "1 3") << "nothing changed";

    shown.setState(Operations::osRunning, 0.5f);
    const std::string running = dialog.previewText();
    EXPECT_NE(running.find("ENTRY RepairWipe Running"), std::string::npos) << running;
    // The first build made one page and three entries. The running state adds one page and one
    // entry, 1 + 1 and 3 + 1; the two unchanged entries come from what was kept.
    EXPECT_EQ(documentsAndEntries(run), "2 4") << "the changed entry alone is made again";

    // Row 1 belongs to the operation named hidden. It starts selected, so this one click on its
    // check box takes it out of the preview, and its later failure must not cause a rebuild.
    dialog.clickCell(1, 6);
    EXPECT_EQ(count(dialog.previewText(), "ENTRY"), 2u);
    EXPECT_EQ(documentsAndEntries(run), "3 4") << "a selection change sets the kept entries anew";
    hidden.setState(Operations::osFailed, 1.0f);
    dialog->refreshPreview();
    EXPECT_EQ(documentsAndEntries(run), "3 4") << "a change the preview does not show";

    ASSERT_TRUE(run.controller().translationManager()->setLanguage("en"));
    dialog->refreshPreview();
    // The page and the two entries still selected are made again: 3 + 1 pages and 4 + 2 entries.
    // The deselected operation adds nothing.
    EXPECT_EQ(documentsAndEntries(run), "4 6") << "a language change translates all again";
    EXPECT_FALSE(dialog->isPreviewDirty());
}

TEST(ReportHTMLWindow, ImagesResolveIntoTheUserDataFolder)
{
    // A user-data folder whose name a hand-built URL would break.
    ReportRun run(reportDialogOEM({{"Settings/AppDataPath", OEMPayload("KIV #1\\50% x")}}), dialogStrings);
    OpenReport dialog;
    const std::string folder = run.controller().appUserDataPath();
    // The backslash of the OEM path has become a slash. The blank, the "#" and the "%" of the name
    // have to be escaped in a file URL; a bare "#", for instance, would start an anchor and cut
    // the path short.
    ASSERT_NE(folder.find("KIV #1/50% x"), std::string::npos) << folder;
    fs::create_directories(folder);
    std::ofstream(folder + "/PIC") << "picture";
    struct Case
    {
        wxHtmlURLType type;
        std::string url;
        bool redirected;
    };
    // Just an image given by a bare name, with or without "file:", is expected to be redirected. A
    // web address, a name with a slash or backslash, and page or other requests have to pass
    // through as they are.
    const Case cases[] = {{wxHTML_URL_IMAGE, "PIC", true},
                          {wxHTML_URL_IMAGE, "file:PIC", true},
                          {wxHTML_URL_IMAGE, "http://example.org/x.png", false},
                          {wxHTML_URL_IMAGE, "sub/x.png", false},
                          {wxHTML_URL_IMAGE, "a\\b.png", false},
                          {wxHTML_URL_PAGE, "PIC", false},
                          {wxHTML_URL_OTHER, "PIC", false}};
    for (const Case& c : cases)
    {
        wxString redirect;
        const wxHtmlOpeningStatus status = dialog->preview()->OnOpeningURL(c.type, c.url, &redirect);
        EXPECT_EQ(status, c.redirected ? wxHTML_REDIRECT : wxHTML_OPEN) << c.url;
        if (!c.redirected)
            continue;
        // Opening the redirect and reading the bytes proves that the escaped URL leads to the real
        // file, which a comparison of strings would not show. OpenFile hands over the wxFSFile, so
        // the unique_ptr frees it.
        wxFileSystem files;
        std::unique_ptr<wxFSFile> file(files.OpenFile(redirect));
        ASSERT_TRUE(file) << redirect.utf8_string();
        // The buffer has room for more than the 7 bytes of "picture", so surplus content would
        // show up in LastRead and fail the comparison.
        char bytes[16] = {};
        file->GetStream()->Read(bytes, sizeof(bytes));
        EXPECT_EQ(std::string(bytes, file->GetStream()->LastRead()), "picture") << c.url;
    }
}

// Answers the save dialog with a path, or cancels it, and keeps what the
// dialog proposed.
struct Proposal
{
    wxString directory, file, wildcard;
};

// wxTEST_DIALOG uses up its expectations in the order given, and a dialog that none of them
// matches fails the test. OnInvoked runs in place of the modal loop, and its result is what
// ShowModal returns to the dialog's caller.
class AnswerFileDialog : public wxExpectModalBase<wxFileDialog, AnswerFileDialog>
{
public:
    AnswerFileDialog(const std::string& path, Proposal& proposal) : FPath(path), FProposal(proposal) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        // The proposal is read before SetPath replaces it, and before the cancel branch, so that a
        // cancelled dialog reports what it offered too.
        FProposal.directory = dialog->GetDirectory();
        FProposal.file = dialog->GetFilename();
        FProposal.wildcard = dialog->GetWildcard();
        if (FPath.empty())
            return wxID_CANCEL;
        dialog->SetPath(wxString::FromUTF8(FPath));
        // GTK's chooser takes the path over once it has read the folder.
        TestSupport::runEventLoopUntil([dialog, this] { return dialog->GetPath() == wxString::FromUTF8(FPath); },
                                       30000);
        return wxID_OK;
    }

private:
    std::string FPath;
    // OnInvoked is const, so the findings leave through this reference. The caller's Proposal must
    // live until the click that opens the dialog has returned.
    Proposal& FProposal;
};

// Ignores the message's text. What it checks is that a MessageWindow appears at this place in the
// sequence; the code that opened it then receives the given wx id.
class AnswerMessage : public wxExpectModalBase<MessageWindow, AnswerMessage>
{
public:
    explicit AnswerMessage(int answer) : FAnswer(answer) {}

protected:
    int OnInvoked(MessageWindow*) const override { return FAnswer; }

private:
    int FAnswer;
};

std::string dialogFileContent(const std::string& path)
{
    std::string content;
    Files::readFileContent(path, content);
    return content;
}

// The four saves build on each other: a cancelled one that stores nothing, a first one that stores
// ReportFileName, a refused overwrite and an accepted one. They share one dialog and one
// configuration, so their order matters.
TEST(ReportSave, ProposalCancelNewFolderAndOverwrite)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    OpenReport dialog;
    Proposal proposal;
    wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog("", proposal));
    EXPECT_EQ(proposal.file, "index.html");
    EXPECT_EQ(proposal.directory, "");
    EXPECT_EQ(proposal.wildcard, "Pages (*.html)|*.html;*.HTML|All (*.*)|*.*");
    EXPECT_FALSE(run.controller().hasConfigString("ReportFileName")) << "cancelled: nothing changes";

    TestSupport::TempDir where;
    const std::string folder = where.file("new #1/out");
    const std::string report = folder + "/report.html";
    // The chooser picks from folders that exist; this one is still empty.
    fs::create_directories(folder);
    // No AnswerMessage is listed because the target is new: a question about overwriting would be
    // an unexpected dialog and fail the test.
    wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(report, proposal));
    const std::string saved = dialogFileContent(report);
    EXPECT_NE(saved.find("ENTRY BenchmarkSequentialRead"), std::string::npos) << saved;
    EXPECT_NE(saved.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    // The picture folder takes its name from the report, report.html giving report_files.
    // exportImage returns a file name relative to the folder it is given, so the two are joined
    // for each look at the file.
    const std::string pictures = folder + "/report_files";
    const std::string picture = dialog->exportImage(kindIcon, Utils::toWide(pictures));
    ASSERT_TRUE(fs::is_regular_file(pictures + "/" + picture));
    // Inode and modification time are kept to compare after the last save. A picture replaced by a
    // new file would get another inode, and one written over in place another time.
    struct stat first{};
    ::stat((pictures + "/" + picture).c_str(), &first);
    EXPECT_EQ(run.controller().getConfigString("ReportFileName", ""), report);

    // Over the existing file: No keeps it, the next proposal is that file.
    std::ofstream(report) << "old report";
    wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(report, proposal),
                  AnswerMessage(wxNO));
    EXPECT_EQ(dialogFileContent(report), "old report");
    wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(report, proposal),
                  AnswerMessage(wxYES));
    EXPECT_EQ(proposal.directory.utf8_string(), folder);
    EXPECT_EQ(proposal.file, "report.html");
    EXPECT_NE(dialogFileContent(report).find("ENTRY"), std::string::npos);
    struct stat second{};
    ::stat((pictures + "/" + picture).c_str(), &second);
    EXPECT_EQ(second.st_ino, first.st_ino) << "the picture is not written again";
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

TEST(ReportSave, FailuresAreShownAndKeepTheOldReport)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    OpenReport dialog;
    Proposal proposal;
    TestSupport::TempDir where;
    // A directory in the report's place cannot be opened for writing as a file, not even by root,
    // so this failure can be had without special rights.
    fs::create_directory(where.file("folder.html"));
    {
        TestSupport::ScopedLogCapture log;
        // One message is expected, the error itself; a question about overwriting before it would
        // take the only answer and leave the error without one.
        wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(where.file("folder.html"), proposal),
                      AnswerMessage(wxOK));
        EXPECT_FALSE(log.lines().empty());
    }
    EXPECT_TRUE(fs::is_directory(where.file("folder.html")));
    EXPECT_TRUE(fs::is_empty(where.file("folder.html")));

    // The directory case above has run by now, so without root only the case of the full disk is
    // left out.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the full tmpfs needs root";
    TestSupport::ScopedTmpfs full(64 * 1024);
    ASSERT_TRUE(full.mounted());
    const std::string report = full.path() + "/report.html";
    // The old report must be written before the filler, while there is room: it takes 20 KiB of
    // the 64 KiB, and the filler then writes blocks of 1 KiB until the stream fails. A new report
    // finds no space beside them.
    const std::string old(20 * 1024, 'o');
    std::ofstream(report) << old;
    {
        std::ofstream filler(full.path() + "/filler", std::ios::binary);
        std::vector<char> block(1024, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    TestSupport::ScopedLogCapture log;
    // The answers follow the course of the save: the chosen path, Yes to overwriting, then OK to
    // the error that the full disk causes.
    wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(report, proposal), AnswerMessage(wxYES),
                  AnswerMessage(wxOK));
    EXPECT_EQ(dialogFileContent(report), old) << "the old report stays whole";
    // A failed save must not leave a partly written temporary file behind either, which would go
    // on holding space on the full disk.
    for (const auto& entry : fs::directory_iterator(full.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(ReportDialog, MissingOEMValuesLeaveAWorkingDialog)
{
    std::vector<TestSupport::OEMSetting> oem;
    // Keeps each setting whose path contains neither ButtonSave nor CheckboxOn, so that the dialog
    // differs from the one in the other tests by these images alone.
    for (TestSupport::OEMSetting& setting : reportDialogOEM())
        if (setting.path.find("ButtonSave") == std::string::npos && setting.path.find("CheckboxOn") == std::string::npos)
            oem.push_back(std::move(setting));
    ReportRun run(oem, dialogStrings);
    run.add(Operations::okRepairWipe, "/dev/sda");
    TestSupport::ScopedLogCapture log;
    OpenReport dialog;
    dialog.click(KIVReport::selectNoneButtonId);
    // x 8 lies inside the band from 6 to 17 where a check box would be, so this click would switch
    // the row if the image were there. The buttons still change the selection.
    dialog.clickCell(0, 8);
    EXPECT_EQ(dialog.cells()[0], "0:off") << "no check box: no band to click";
    dialog.click(KIVReport::selectAllButtonId);
    EXPECT_EQ(count(dialog.previewText(), "ENTRY"), 1u);
    // A miss is reported once per path and process, so the dialog's line is
    // only seen by the first run of this test in the process: the dialog (or
    // an earlier run) has reported it when a reporting lookup of the same
    // path now writes nothing.
    const size_t linesBefore = log.lines().size();
    EXPECT_EQ(WXUtils::findOEMGroup("UI/Graphics/WindowReport/ButtonSave", "ReportDialogTest"), nullptr);
    EXPECT_EQ(log.lines().size(), linesBefore) << "the dialog looked the missing group up without reporting it";
}

TEST(ReportSave, HostileLabelOpensAsTextInABrowser)
{
    const std::string missing = TestSupport::missingBrowserTools();
    if (!missing.empty())
        GTEST_SKIP() << "missing " << missing << " (scripts/install-deps installs them)";
    ReportRun run(reportDialogOEM(), dialogStrings);
    // The device script reads volumeLabel when the devices are listed, so the label has to be set
    // before rescan. The operation then runs on /dev/sda1, the volume that carries it.
    run.volumeLabel = "<b>A&B</b>\"x";
    run.rescan();
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda1");
    OpenReport dialog;
    TestSupport::TempDir where;
    Proposal proposal;
    wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(where.file("r.html"), proposal));
    EXPECT_EQ(TestSupport::htmlComplaints(where.file("r.html")), "");
    const TestSupport::BrowserView view = TestSupport::viewInBrowser(where.file("r.html"));
    ASSERT_TRUE(view.ok) << view.failure;
    const std::string text = TestSupport::collapsedWhiteSpace(view.text);
    // The browser must show the label character for character. Unescaped, "<b>" would be taken as
    // a tag and vanish from the page's text.
    EXPECT_NE(text.find("[<b>A&B</b>\"x]"), std::string::npos) << text;
    EXPECT_EQ(view.countImages(16, 16), 1);
}

// Two reports saved in one folder: each keeps its pictures in a folder named
// after it, each with its type's extension, and opens in a browser with
// every picture, whatever became of the other's folder.
TEST(ReportSave, TwoReportsInOneFolderEachKeepTheirPictures)
{
    const std::string missing = TestSupport::missingBrowserTools();
    if (!missing.empty())
        GTEST_SKIP() << "missing " << missing << " (scripts/install-deps installs them)";
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda1");
    OpenReport dialog;
    TestSupport::TempDir where;
    // The second name brings characters that need escaping in a link and the extension .htm. Just
    // the extension is cut off before "_files" is added, so "a #2 100%.htm" gives "a #2
    // 100%_files".
    const std::vector<std::pair<std::string, std::string>> reports = {{"report.html", "report_files"},
                                                                      {"a #2 100%.htm", "a #2 100%_files"}};
    for (const auto& [name, pictures] : reports)
    {
        Proposal proposal;
        wxTEST_DIALOG(dialog.click(KIVReport::saveButtonId), AnswerFileDialog(where.file(name), proposal));
    }
    std::vector<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(where.path()))
        beside.push_back(entry.path().filename().string());
    // directory_iterator promises no order, hence the sorting. Comparing the whole list also rules
    // out leftover temporary files.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"a #2 100%.htm", "a #2 100%_files", "report.html", "report_files"}))
        << "no picture lies loose beside the reports";
    for (size_t index = 0; index < reports.size(); ++index)
    {
        const auto& [name, pictures] = reports[index];
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_directory(where.file(pictures)));
        for (const fs::directory_entry& entry : fs::directory_iterator(where.file(pictures)))
            EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
        // The other report's pictures out of the way.
        const std::string other = where.file(reports[1 - index].second);
        fs::rename(other, other + ".away");
        EXPECT_EQ(TestSupport::htmlComplaints(where.file(name)), "");
        const TestSupport::BrowserView view = TestSupport::viewInBrowser(where.file(name));
        // Put back before the view is judged, since the next round starts by asserting that this
        // very folder exists.
        fs::rename(other + ".away", other);
        ASSERT_TRUE(view.ok) << view.failure;
        EXPECT_EQ(view.countImages(16, 16), 1);
    }
}

} // namespace

namespace
{

// Prints the dialog's report to a PostScript file through wx's own
// PostScript printing, without the print dialog; the file's text.
std::string printToPostScript(KIVReport& dialog, const std::string& file)
{
    // GTK's print system would ask the user: the PostScript factory prints
    // to a file on its own. It stays for the rest of the test program.
    wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
    // The target lives in this function while the dialog lives on, so the dialog may hold the
    // pointer just for the click and has to be given null again before the return.
    const GuiTest::PostScriptFileTarget target(file);
    dialog.setPrintTarget(&target);
    wxCommandEvent click(wxEVT_BUTTON, KIVReport::printButtonId);
    // ProcessEvent runs the button's handler before it returns, and the next steps rely on that:
    // the target is taken away and the file read at once.
    dialog.FindWindow(KIVReport::printButtonId)->GetEventHandler()->ProcessEvent(click);
    dialog.setPrintTarget(nullptr);
    std::string content;
    Files::readFileContent(file, content);
    return content;
}

TEST(ReportPrint, PostScriptCarriesTheEntriesAndPictures)
{
    if (!TestSupport::haveProgram("ps2ascii"))
        GTEST_SKIP() << "ps2ascii missing (scripts/install-deps installs ghostscript)";
    // The pictures come from a user-data folder with a blank and "#".
    ReportRun run(reportDialogOEM({{"Settings/AppDataPath", OEMPayload("KIV #2\\print out")},
                             GuiTest::pngSetting("UI/Graphics/OperationIcons/RepairWipe", *wxBLUE, 64)}),
                  dialogStrings);
    run.add(Operations::okRepairWipe, "/dev/sda");
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda1");
    OpenReport dialog;
    TestSupport::TempDir out;
    const std::string withPictures = printToPostScript(*dialog, out.file("with.ps"));
    ASSERT_FALSE(withPictures.empty());
    // Text may be split up or encoded inside the PostScript, so it is searched for in the output
    // of ps2ascii and not in the file itself.
    int status = 0;
    const std::string text =
        TestSupport::runForOutput("ps2ascii " + TestSupport::shellQuoted(out.file("with.ps")), status);
    EXPECT_NE(text.find("ENTRY RepairWipe"), std::string::npos) << text;
    EXPECT_NE(text.find("ENTRY BenchmarkSequentialRead"), std::string::npos) << text;

    // The same print with the pictures gone from the folder and the OEM data.
    fs::remove_all(run.controller().appUserDataPath());
    // With only the folder removed, the icons could still be had from the OEM data. Both sources
    // are emptied so that the second print has no picture to draw.
    OEM::Group* icons = applicationController->oem()->root()->group(std::string("UI/Graphics/OperationIcons"));
    icons->removeValue("RepairWipe");
    icons->removeValue("BenchmarkSequentialRead");
    // A new dialog builds its report from the emptied data; the first one has already built a
    // preview with the pictures.
    OpenReport bare;
    const std::string withoutPictures = printToPostScript(*bare, out.file("without.ps"));
    // The blue icon has 64 by 64 pixels. The margin of 4096 bytes, one for each pixel, keeps a
    // small difference elsewhere in the print from passing as image data.
    EXPECT_GT(withPictures.size(), withoutPictures.size() + 64 * 64) << "the pictures' image data";
}

} // namespace

namespace
{

// Clicks with the simulated pointer at a point of the grid window and lets
// the grid handle it.
void clickGrid(wxGrid& grid, const wxPoint& inGridWindow)
{
    // wxGrid draws its cells in an inner window beside the label windows, so the point counts from
    // that window's corner and not from the grid's.
    TestSupport::clickInto(*grid.GetGridWindow(), inGridWindow);
}

TEST(ReportDialog, PointerClicksOnTheCheckBoxOnly)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    run.add(Operations::okRepairWipe, "/dev/sda1");
    OpenReport dialog;
    dialog->Show();
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return dialog->IsShownOnScreen(); }, 30000));
    wxGrid& grid = *dialog->selectionGrid();
    // The pointer needs a window that is on the screen and has its final place. The macro passes
    // on a fatal failure from the helper, which would otherwise end the helper alone and let the
    // test go on.
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&grid));
    EXPECT_EQ(grid.GetColSize(0), grid.GetClientSize().GetWidth()) << "the one column fills the grid";
    dialog.click(KIVReport::selectNoneButtonId);

    // Row 1 starts below row 0, as tall as its wrapped lines need; the check
    // box lies at x 6 to 17.
    const int rowOne = grid.CellToRect(1, 0).GetTop() + 20;
    // x 60 is in the text, where the grid moves its cursor but the row stays off; x 8 below is in
    // the box. CellToRect counts from the top of the content, so both points rely on a grid that
    // has not been scrolled.
    clickGrid(grid, wxPoint(60, rowOne));
    EXPECT_EQ(dialog.cells(), (std::vector<std::string>{"0:off", "1:off"})) << "the text part";
    EXPECT_EQ(grid.GetGridCursorRow(), 1) << "the highlight moves";
    clickGrid(grid, wxPoint(8, rowOne));
    EXPECT_EQ(dialog.cells(), (std::vector<std::string>{"0:off", "1:on"}));

    // Within about a second the preview holds exactly that entry.
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !dialog->isPreviewDirty(); }, 30000));
    // Read straight from the preview window: previewText would refresh the preview by itself and
    // so hide an idle rebuild that never came.
    const std::string text = dialog->preview()->ToText().utf8_string();
    EXPECT_EQ(count(text, "ENTRY"), 1u) << text;
    EXPECT_NE(text.find("ENTRY RepairWipe"), std::string::npos) << text;
}

} // namespace

namespace
{

// Passes each draw on to the dialog's own renderer and keeps the status of
// the operation it drew.
class StatusRecordingRenderer : public wxGridCellRenderer
{
public:
    // A copy of the status at the moment of the draw, so that later changes to the operation do
    // not alter what was recorded.
    struct Drawn
    {
        int row;
        Operations::OperationState state;
        float progress;
    };

    // Takes over the caller's reference to painter and gives it back in the destructor;
    // GetDefaultRenderer hands out such a counted reference. The vector is only pointed to, so it
    // must be alive at every draw, including those of clones.
    explicit StatusRecordingRenderer(wxGridCellRenderer* painter, std::vector<Drawn>& drawn)
        : FPainter(painter), FDrawn(&drawn)
    {
    }
    ~StatusRecordingRenderer() override { FPainter->DecRef(); }

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override
    {
        FPainter->Draw(grid, attr, dc, rect, row, col, isSelected);
        // The row number is also the operation's index in the manager. A row without an operation
        // is painted but not recorded.
        if (const Operations::Operation* operation = applicationController->getOperationManager().getOperationAt(row))
            FDrawn->push_back({row, operation->getStatus().state, operation->getStatus().progress});
    }
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override
    {
        return FPainter->GetBestSize(grid, attr, dc, row, col);
    }
    wxGridCellRenderer* Clone() const override
    {
        // The clone will release the painter in its own destructor, so it needs a reference of its
        // own first. Original and clone record into the same vector.
        FPainter->IncRef();
        return new StatusRecordingRenderer(FPainter, *FDrawn);
    }

private:
    wxGridCellRenderer* FPainter;
    std::vector<Drawn>* FDrawn;
};

// The rows tell each operation's status: a run's steps reach them while the
// dialog is open, not only the preview.
TEST(ReportDialog, TheSelectionRowsFollowARun)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    GuiTest::StubOperation& first = run.add(Operations::okRepairWipe, "/dev/sda");
    GuiTest::StubOperation& second = run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    OpenReport dialog;
    std::vector<StatusRecordingRenderer::Drawn> drawn;
    wxGrid* grid = dialog->selectionGrid();
    grid->SetDefaultRenderer(new StatusRecordingRenderer(grid->GetDefaultRenderer(), drawn));
    dialog->Show();
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return drawn.size() >= 2; }, 30000)) << "shown rows are drawn";

    // A row can be painted several times in one step, and the first draws may still show the old
    // status, so the last record counts. The result is empty if the row was not painted.
    const auto lastDrawOf = [&](int row) {
        std::optional<StatusRecordingRenderer::Drawn> last;
        for (const StatusRecordingRenderer::Drawn& each : drawn)
            if (each.row == row)
                last = each;
        return last;
    };
    // Clearing first makes sure that only draws after the change count. The wait may run out
    // without a draw; the ASSERT_TRUE after each step then reports it.
    const auto step = [&](const std::function<void()>& change) {
        drawn.clear();
        change();
        TestSupport::runEventLoopUntil([&] { return lastDrawOf(0) && lastDrawOf(1); }, 30000);
    };

    // The test plays the run itself: it sets the state and then calls the dialog's listener
    // method, in the order start, progress, finish.
    step([&] {
        first.setState(Operations::osRunning, 0.21f);
        dialog->onOperationStarted(first);
    });
    ASSERT_TRUE(lastDrawOf(0)) << "the start repaints the rows";
    EXPECT_EQ(lastDrawOf(0)->state, Operations::osRunning);

    step([&] {
        first.setState(Operations::osRunning, 0.63f);
        dialog->onOperationProgress(first);
    });
    ASSERT_TRUE(lastDrawOf(0)) << "a progress step repaints the rows";
    EXPECT_FLOAT_EQ(lastDrawOf(0)->progress, 0.63f);

    step([&] {
        first.setState(Operations::osCompleted, 1.0f);
        dialog->onOperationFinished(first);
    });
    ASSERT_TRUE(lastDrawOf(0)) << "the finish repaints the rows";
    EXPECT_EQ(lastDrawOf(0)->state, Operations::osCompleted);

    // The second operation gets no start or finish call of its own, so the repaint of its row can
    // only be put down to the end of the whole run.
    step([&] {
        second.setState(Operations::osCompleted, 1.0f);
        dialog->onAllOperationsFinished();
    });
    ASSERT_TRUE(lastDrawOf(1)) << "the run's end repaints the rows";
    EXPECT_EQ(lastDrawOf(1)->state, Operations::osCompleted);
    // drawn is declared after dialog and is therefore destroyed first, while the grid's renderer
    // still points to it. A hidden dialog no longer paints into it.
    dialog->Hide();
}

TEST(ReportDialog, ModalLoopBuildsThePreviewAndCloseEndsItWithOK)
{
    ReportRun run(reportDialogOEM(), dialogStrings);
    run.add(Operations::okRepairWipe, "/dev/sda");
    OpenReport dialog;
    TestSupport::AllowModalDialogs allowed;
    wxTimer watchdog;
    // ShowModal blocks until the dialog is ended, so a close button without effect would hang the
    // test program. After 8 seconds the timer records a failure and ends the loop with -1, which
    // the comparison with wxOK rejects too.
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ADD_FAILURE() << "the dialog did not close";
        dialog->EndModal(-1);
    });
    watchdog.StartOnce(8000);
    bool builtWhileModal = false;
    // Queued before ShowModal but run by its event loop, so the wait and the click happen while
    // the dialog is modal. The click is what lets ShowModal return.
    dialog->CallAfter([&] {
        // Idle events inside the modal loop build the first preview.
        builtWhileModal = TestSupport::runEventLoopUntil([&] { return !dialog->isPreviewDirty(); }, 30000);
        dialog.click(KIVReport::closeButtonId);
    });
    wxWakeUpIdle();
    EXPECT_EQ(dialog->ShowModal(), wxOK);
    watchdog.Stop();
    EXPECT_TRUE(builtWhileModal);
    EXPECT_EQ(count(dialog->preview()->ToText().utf8_string(), "ENTRY"), 1u);
}

} // namespace
