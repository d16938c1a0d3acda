// The report builder and the grid renderers on the shipped texts: a saved
// report with an entry of each category, the printed report, what the
// renderers and the builder ask for, and the paint benchmark with the
// shipped texts.

#include "app/gui/GridCellRendererDevice.h"
#include "app/gui/GridCellRendererOperation.h"
#include "app/gui/GridCellRendererReportSelection.h"
#include "app/gui/KIVReport.h"
#include "core/TextConversion.h"
#include "tests/app/gui/ReportDialogFixture.h"
#include "tests/app/gui/ReportPrintTargets.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/support/BrowserCheck.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiskImages.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/PrintToFile.h"
#include "tests/support/gui/TestImages.h"
#include "tests/support/gui/WxTesting.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/html/htmprint.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace TextsTest
{
namespace
{

using namespace Operations;

// Pure magenta, because the saved-report test searches the histogram of a browser screenshot for
// "#FF00FF". A change here needs the same change there.
const wxColour operationColour(0xFF, 0x00, 0xFF);

// Crosses three categories with two transfer directions, which makes six pictures with paths such
// as "UI/Graphics/OperationIcons/BenchmarkRead". They share one colour, so a colour check proves
// that some operation picture is there, not which one.
std::vector<TestSupport::OEMSetting> shippedOEM()
{
    std::vector<TestSupport::OEMSetting> pictures;
    for (const char* category : {"Benchmark", "Diagnostic", "Repair"})
        for (const char* io : {"Read", "Write"})
            pictures.push_back(GuiTest::pngSetting(std::string("UI/Graphics/OperationIcons/") + category + io,
                                                   operationColour, 40));
    return GuiTest::reportOEM(pictures);
}

// Starts from the operation's present status and overwrites just the fields below, so whatever
// else the status carries survives.
void setSnapshot(GuiTest::StubOperation& operation, OperationState state, ErrorCodes::EResult result, uint64_t us,
                 uint64_t bytes, float progress = 1.0f)
{
    OperationStatus status = operation.getStatus();
    status.state = state;
    status.result = result;
    status.elapsedUS = us;
    status.ioByteCount = bytes;
    // Derives the position from the byte count in units of 512 bytes: 1073741824 bytes give sector
    // 2097152. The division drops a remainder.
    status.currentSector = bytes / 512;
    status.progress = progress;
    operation.setStatus(status);
}

// Two pictures that fill the OEM pictures' total between them, first in the
// tree: the budget leaves out every operation and device picture after them.
std::vector<TestSupport::OEMSetting> picturesPastTheTotal()
{
    // Both fillers are made from the same picture bytes, so each of them counts the same towards
    // the total.
    const std::vector<uint8_t> png = TestSupport::blackPng(4096, 4096);
    std::vector<TestSupport::OEMSetting> oem = {{"Filler1", OEMPayload(png.data(), png.size())},
                                                {"Filler2", OEMPayload(png.data(), png.size())}};
    // The temporary vector lives until the loop ends, so its settings can be moved out. They must
    // stay behind the fillers, since the place in the tree decides which pictures are left out.
    for (TestSupport::OEMSetting& setting : shippedOEM())
        oem.push_back(std::move(setting));
    return oem;
}

// The program's controller on the shipped texts with an operation of each
// category, one on a device that is no longer listed.
class ShippedReportOn : public ::testing::Test
{
protected:
    // Takes the settings by value and moves them into the run. The derived fixtures differ in this
    // argument alone and share the operations that SetUp adds.
    explicit ShippedReportOn(std::vector<TestSupport::OEMSetting> oem) : run(std::move(oem), "") {}

    // The shipped texts go in before the operations. The operations cover the states completed,
    // running, failed and pending, so the report has to word each of them.
    void SetUp() override
    {
        useShippedTexts(run.controller());
        setSnapshot(add(okBenchmarkSequentialRead, "/dev/sda"), osCompleted, ErrorCodes::resOK, 7250000, 1073741824);
        setSnapshot(add(okBenchmarkRandomWrite, "/dev/sda"), osRunning, ErrorCodes::resOK, 1000000, 4194304, 0.3f);
        setSnapshot(add(okDiagnosticSequentialRead, "/dev/sda"), osFailed, ErrorCodes::resIOError, 1500000, 5242880);
        // The file name holds an apostrophe and angle brackets. Copied raw into the page, "<my>"
        // would be read as an element, so the saved-report test looks for the whole name in the
        // printed text.
        std::map<std::string, std::string> backup = kindVariables(okRepairBackup);
        backup["OperationFileName"] = "/home/it's <my>.img";
        setSnapshot(run.add(okRepairBackup, "/dev/sda1", backup), osCompleted, ErrorCodes::resOK, 60000000,
                    2147483648);
        setSnapshot(add(okRepairWipe, "/dev/sda"), osPending, ErrorCodes::resOK, 0, 0, 0.0f);
        // "/dev/gone" is the device that is not listed. This entry yields both "device no longer
        // listed" and "Access denied", which the tests search for.
        setSnapshot(add(okRepairRestore, "/dev/gone"), osFailed, ErrorCodes::resAccessDenied, 0, 0, 0.0f);
    }

    // Supplies the variables that belong to the kind. The backup above calls run.add directly
    // because it changes one of them first.
    GuiTest::StubOperation& add(OperationKind kind, const std::string& device)
    {
        return run.add(kind, device, kindVariables(kind));
    }

    // Returns the document as UTF-8 and lets the builder put its pictures into `folder`. The
    // document itself is not saved here: a caller that opens it in a browser writes it into the
    // same folder, because the pictures are looked up beside the page.
    std::string buildInto(const std::string& folder)
    {
        KIVReport report;
        // The count is taken once and copied into the callback. With the six operations of SetUp,
        // rows 0 to 5 answer "0" to "5", while row 6 and row -1 answer with no value.
        const int32_t count = run.operations().getOperationCount();
        return Utils::toUtf8(report.buildReportHTML(Utils::toWide(folder), [count](int32_t row) -> std::optional<std::string> {
            if (row < 0 || row >= count)
                return std::nullopt;
            return std::to_string(row);
        }));
    }

    // Holds the controller and the operations that the texts, the builder, the dialog and the
    // renderers of a test work on.
    GuiTest::ReportRun run;
};

// The usual case, in which the operation pictures come without the two fillers.
class ShippedReport : public ShippedReportOn
{
protected:
    ShippedReport() : ShippedReportOn(shippedOEM()) {}
};

// The same operations with the fillers first, so that the report has to cope with pictures that
// have no bytes.
class ShippedReportPastThePictureTotal : public ShippedReportOn
{
protected:
    ShippedReportPastThePictureTotal() : ShippedReportOn(picturesPastTheTotal()) {}
};

// The file names the document's <img> elements load, in order.
std::vector<std::string> pictureSources(const std::string& document)
{
    // Has one element for each "<img" found, including an empty string for a picture without a
    // source, so that a caller can report it instead of missing it.
    std::vector<std::string> sources;
    for (size_t at = document.find("<img"); at != std::string::npos; at = document.find("<img", at + 1))
    {
        // The search for the source is kept inside this one element. Without that limit, a picture
        // lacking a source would be given the next picture's. If no ">" follows, the element runs
        // to the end of the document.
        const size_t end = document.find('>', at);
        const std::string element = document.substr(at, end == std::string::npos ? end : end - at);
        const size_t source = element.find("src=\"");
        // The 5 is the length of src=" up to and including the quote. In <img src="a.png" the
        // attribute starts at 5 and the closing quote is at 15, so the name starts at 10 and has
        // 15 - 5 - 5 = 5 characters.
        sources.push_back(source == std::string::npos
                              ? std::string()
                              : element.substr(source + 5, element.find('"', source + 5) - source - 5));
    }
    return sources;
}

// Checks one saved page in stages: its markup, the preview's text, the text a browser prints and
// the colours of a screenshot. The stages that need a browser or ImageMagick come last, so a skip
// there leaves the earlier checks done.
TEST_F(ShippedReport, SavedReportIsValidAndShowsPicturesAndFigures)
{
    TestSupport::TempDir folder;
    const std::string document = buildInto(folder.path());
    EXPECT_EQ(faultIn(document), "") << document;
    const std::string page = folder.file("index.html");
    // The unnamed stream closes at the end of this statement, so the whole page is on disk before
    // xmllint reads it.
    std::ofstream(page) << document;
    const TestSupport::ChildOutcome lint = TestSupport::runChild("xmllint", {"--html", "--noout", page});
    // A missing xmllint fails the test here, unlike the browser and convert further down, whose
    // absence skips the rest.
    ASSERT_TRUE(lint.started);
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();
    // An exit code of 0 is not enough: the check also wants no error text at all.
    EXPECT_TRUE(lint.error.empty()) << lint.transcript();
    EXPECT_EQ(document.find("src=\"\""), std::string::npos) << "no picture without a name";

    // Bytes per microsecond equal millions of bytes per second, so no further factor is needed:
    // 1073741824 / 7250000 is 148.10, which gives "148.1 MB/s".
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f MB/s", 1073741824.0 / 7250000.0);
    // The preview's text.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(800, 600));
    // The window belongs to the frame and goes with it, so the text is copied into a string before
    // the frame is destroyed. The frame is never shown.
    auto* preview = new wxHtmlWindow(frame);
    preview->SetPage(wxString::FromUTF8(document));
    const std::string previewText = preview->ToText().utf8_string();
    frame->Destroy();
    // These parts come from different entries: the speed of the completed read, the missing device
    // and access error of the restore, and the I/O error of the failed diagnostic.
    for (const std::string& part : {std::string(speed), std::string("device no longer listed"),
                                    std::string("Access denied"), std::string("read or write error")})
        EXPECT_NE(previewText.find(part), std::string::npos) << part << " in " << previewText;

    std::string printed, reason;
    // Skipping returns from the test, so neither the printed text nor the screenshot is checked
    // without a browser.
    if (!TestSupport::HeadlessBrowser::available(reason))
        GTEST_SKIP() << reason;
    ASSERT_TRUE(TestSupport::HeadlessBrowser::printedText(page, printed, reason)) << reason;
    // The file name is expected with its real "<", ">" and apostrophe. A page that escaped them
    // twice would print the entities instead and fail here.
    for (const std::string& part : {std::string(speed), std::string("Sequential read benchmark"),
                                    std::string("Random write benchmark"), std::string("Backup to an image"),
                                    std::string("/home/it's <my>.img"), std::string("device no longer listed"),
                                    std::string("Waiting for Start")})
        EXPECT_NE(printed.find(part), std::string::npos) << part << " in " << printed;
    if (!TestSupport::haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    // PNG keeps colours exactly, which the comparison with full hexadecimal values below relies
    // on.
    const std::string shot = folder.file("shot.png");
    ASSERT_TRUE(TestSupport::HeadlessBrowser::screenshot(page, shot, 1000, 3000, reason)) << reason;
    int status = 0;
    // ImageMagick's histogram lists every colour of the picture with its hexadecimal value, so
    // finding the string is enough to know that a pixel of that colour was drawn.
    const std::string colours =
        TestSupport::runForOutput("convert " + TestSupport::shellQuoted(shot) + " -format %c histogram:info:-", status);
    EXPECT_NE(colours.find("#FF00FF"), std::string::npos) << "no operation picture on the page";
    EXPECT_NE(colours.find("#FF0000"), std::string::npos) << "no device picture on the page";
}

// Pictures the OEM picture budget left out have no bytes: the saved report
// writes no file for them and names none, so that neither the page nor a
// browser shows a broken picture in their place; every picture it names is
// a file beside it with bytes in it.
TEST_F(ShippedReportPastThePictureTotal, ShowsOnlyThePicturesItHas)
{
    // Proves that the setup has the wanted effect before anything is judged: the picture's entry
    // is still in the tree but holds no bytes. If the budget let it in, the checks below would say
    // nothing about missing pictures.
    const OEMValue* operationPicture =
        run.controller().oem()->root()->findValue("UI/Graphics/OperationIcons/BenchmarkRead");
    ASSERT_NE(operationPicture, nullptr);
    ASSERT_EQ(operationPicture->getBinarySize(), 0u) << "the budget let the operation picture in";

    TestSupport::TempDir folder;
    const std::string document = buildInto(folder.path());
    const std::string page = folder.file("index.html");
    std::ofstream(page) << document;
    // The page lies in the folder as well, so this loop also notices an empty index.html.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_GT(entry.file_size(), 0u) << entry.path().filename() << " holds no bytes";
    for (const std::string& source : pictureSources(document))
    {
        // An empty source would name the folder itself, hence the test for it below. The order of
        // the conditions matters too: file_size throws for a file that does not exist, so
        // is_regular_file is asked first.
        const std::string file = folder.file(source);
        EXPECT_TRUE(!source.empty() && std::filesystem::is_regular_file(file) &&
                    std::filesystem::file_size(file) > 0)
            << "<img src=\"" << source << "\"> shows no picture";
    }
    // A document without entries would pass both loops above, so the text of an entry has to be
    // there as well.
    EXPECT_NE(document.find("Sequential read benchmark"), std::string::npos) << "the entries are there";

    const std::string missing = TestSupport::missingBrowserTools();
    if (!missing.empty())
        GTEST_SKIP() << "missing " << missing << " (scripts/install-deps installs them)";
    // Asks a real browser which pictures the page has. This also covers markup that the plain text
    // search in pictureSources would not recognise as a picture.
    const TestSupport::BrowserView view = TestSupport::viewInBrowser(page);
    ASSERT_TRUE(view.ok) << view.failure;
    // The message indexes the first picture, which is allowed because gtest evaluates it only when
    // the list is not empty.
    EXPECT_TRUE(view.images.empty()) << view.images.size() << " pictures, the first " << view.images[0].first
                                     << " x " << view.images[0].second;
    // Line breaks of the layout may fall inside a phrase, so runs of white space are folded before
    // the search.
    const std::string text = TestSupport::collapsedWhiteSpace(view.text);
    for (const char* part : {"Sequential read benchmark", "Backup to an image", "device no longer listed"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

// What the renderers and the builder ask for, recorded by the manager, is
// all in the shipped file.
TEST_F(ShippedReport, EveryIdTheGridsAndTheReportAskForIsShipped)
{
    // Recording is switched on before the first repaint, so that the ids asked for by the three
    // renderers and the builder are noted.
    Translation::TranslationManager& manager = *run.controller().translationManager();
    manager.FDefinitionEnabled = true;
    // The cell text is what ties a row to its subject, and each grid uses another key: the
    // device's identifier, the operation's id or the row number as text.
    std::vector<std::string> devices, operations, rows;
    for (int index = 0; index < run.controller().getDeviceCount(); ++index)
        devices.push_back(run.controller().getDevice(index)->getIdentifier());
    // The ids expected at the end name a line for a physical and one for a logical device, so a
    // shorter device list would leave one of them unasked.
    ASSERT_EQ(devices.size(), 2u);
    for (int32_t index = 0; index < run.operations().getOperationCount(); ++index)
    {
        operations.push_back(run.operations().getOperationAt(index)->getId());
        rows.push_back(std::to_string(index));
    }
    // Renderers are reference counted and start with one reference, which this test owns. DecRef
    // gives it up after the repaint; they cannot be deleted directly.
    GridCellRendererDevice* device = new GridCellRendererDevice;
    device->itemHeight = 56;
    device->iconWidth = 56;
    // The third line has to be painted, as the ids ending in "DeviceLine3" are expected below.
    device->lineCount = 3;
    device->verticalTextBorder = 4;
    device->horizontalTextBorder = 6;
    device->textPrefix = "WindowMain.";
    // The grid is a temporary that is gone after this statement. Its row height equals the
    // renderer's itemHeight, and the time that repaint returns is not used.
    PaintedGrid(devices, 56, 520).repaint(*device);
    device->DecRef();
    GridCellRendererOperation* operation = new GridCellRendererOperation;
    operation->itemHeight = 52;
    operation->iconWidth = 48;
    operation->verticalSpace = 4;
    operation->horizontalSpace = 6;
    operation->textPrefix = "WindowMain.";
    PaintedGrid(operations, 52, 440).repaint(*operation);
    operation->DecRef();
    GridCellRendererReportSelection* selection = new GridCellRendererReportSelection;
    selection->itemHeight = 44;
    selection->iconWidth = 20;
    selection->verticalSpace = 4;
    selection->horizontalSpace = 6;
    // The prefix goes in front of the ids this renderer asks for, as in
    // "WindowReport.ReportSelectionList.Line2".
    selection->textPrefix = "WindowReport.";
    PaintedGrid(rows, 44, 300).repaint(*selection);
    selection->DecRef();
    TestSupport::TempDir folder;
    // The document is dropped: the call is made for the ids the builder asks for, among them
    // "WindowReport.HTMLDocument" and "WindowReport.HTMLReportEntry".
    buildInto(folder.path());

    // Has to come after the last repaint and the build, since it reads what has been recorded up
    // to now.
    const std::set<std::string> recorded = expectRecordedIDsShipped(manager);
    // Guards against an empty record, which would pass the check above. Each id stands for a path
    // that must have run, such as "Device.Gone" for the operation on "/dev/gone".
    for (const char* id : {"WindowMain.PhysicalDeviceLine3", "WindowMain.LogicalDeviceLine3", "OperationList.Header",
                           "OperationList.HeaderNoDevice", "WindowReport.ReportSelectionList.Line2",
                           "WindowReport.HTMLDocument", "WindowReport.HTMLReportEntry", "Device.Gone"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

// The print dialog as the report hands it over: its page data kept, the
// print cancelled.
class ExpectPrintDialog : public wxExpectModalBase<wxPrintDialogBase>
{
public:
    // Keeps a reference, so the caller's data must outlive this object.
    explicit ExpectPrintDialog(wxPrintDialogData& seen) : FSeen(seen) {}

protected:
    // The method is const in wx, so the result leaves through the reference instead of a member of
    // its own. Returning wxID_CANCEL ends the dialog without a print.
    int OnInvoked(wxPrintDialogBase* dialog) const override
    {
        FSeen = dialog->GetPrintDialogData();
        return wxID_CANCEL;
    }

private:
    wxPrintDialogData& FSeen;
};

// Where each entry of the printout starts and ends: the page of its heading
// (its operation's name on a line of its own) and of the "Figures" row
// that ends its table, entry by entry in the report's order; -1 for a part
// not found.
struct PrintedEntry
{
    // The text looked for, kept so that a failure can name the entry.
    std::string heading;
    int headingPage = -1;
    int endPage = -1;
};

// Flattens the pages into one list of trimmed lines with their page numbers, then walks it once
// with a cursor that never goes back. Headings may therefore repeat: the second "Backup to an
// image" is searched from the end of the first one. A heading that is not found moves the cursor
// to the end, so the entries after it get -1 too.
std::vector<PrintedEntry> findEntries(const std::vector<std::string>& pages, const std::vector<std::string>& headings)
{
    std::vector<std::pair<int, std::string>> lines;
    for (size_t page = 0; page < pages.size(); ++page)
    {
        std::istringstream text(pages[page]);
        for (std::string line; std::getline(text, line);)
        {
            const size_t first = line.find_first_not_of(' ');
            // Pages count from 1, as in the PDF's page count. Lines made only of blanks are
            // dropped, and the blanks around a line go because a heading is compared as a whole
            // line.
            if (first != std::string::npos)
                lines.emplace_back(int(page) + 1, line.substr(first, line.find_last_not_of(' ') + 1 - first));
        }
    }
    std::vector<PrintedEntry> entries;
    size_t at = 0;
    for (const std::string& heading : headings)
    {
        PrintedEntry entry;
        entry.heading = heading;
        while (at < lines.size() && lines[at].second != heading)
            ++at;
        if (at < lines.size())
            entry.headingPage = lines[at].first;
        // The search starts at the heading, so it finds the row of this entry and not that of an
        // earlier one. The blank after "Figures" demands a value on the same line.
        while (at < lines.size() && lines[at].second.rfind("Figures ", 0) != 0)
            ++at;
        if (at < lines.size())
            entry.endPage = lines[at].first;
        entries.push_back(entry);
    }
    return entries;
}

// Prints through GTK into a PDF and reads the pages back, then looks at the page range offered to
// the print dialog. Both must agree on the number of pages.
TEST_F(ShippedReport, PrintGivesEveryPageAndKeepsEachEntryOnOnePage)
{
    if (!TestSupport::haveProgram("pdfinfo") || !TestSupport::haveProgram("pdftotext"))
        GTEST_SKIP() << "pdfinfo or pdftotext missing (scripts/install-deps installs poppler-utils)";
    // One more entry of each kind: a report of several pages.
    for (int32_t kind = okBenchmarkSequentialRead; kind <= okRepairRestore; ++kind)
        setSnapshot(add(OperationKind(kind), "/dev/sda"), osCompleted, ErrorCodes::resOK, 2000000, 1 << 20);
    // Read after the loop, so it includes the operations of SetUp as well as those just added.
    const int entries = run.operations().getOperationCount();
    GuiTest::OpenReport dialog;

    // Printed through GTK's print dialog into a PDF file, the dialog's
    // "Print to File" chosen and Print pressed as it opens.
    TestSupport::TempDir out;
    const std::string pdf = out.file("report.pdf");
    const GuiTest::PDFFileTarget toPDF(pdf);
    // The dialog receives a pointer, so the target must stay alive for as long as a print may use
    // it.
    dialog->setPrintTarget(&toPDF);
    {
        // Both helpers live only for this block, so that the second print further down meets the
        // expectation set there and not these. The answer must exist before the click, because a
        // modal dialog holds the click until it is closed.
        TestSupport::AllowModalDialogs allow;
        TestSupport::GtkPrintDialogAnswer answer;
        dialog.click(KIVReport::printButtonId);
        EXPECT_EQ(answer.pagesChosen(), "all") << "the range GTK's print dialog opened with";
    }
    // The file may not be complete when the click returns, so the event loop keeps running until
    // the PDF has a page, for at most ten seconds.
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return TestSupport::pdfPageCount(pdf) > 0; }, 10000))
        << "nothing printed to " << pdf;
    const int pages = TestSupport::pdfPageCount(pdf);
    const std::vector<std::string> texts = TestSupport::pdfPageTexts(pdf);
    ASSERT_EQ(texts.size(), size_t(pages));
    // The headings follow the order of the operations, as findEntries needs. They come from the
    // same translations as the report, so a reworded name does not break the test.
    std::vector<std::string> headings;
    for (int32_t index = 0; index < entries; ++index)
        headings.push_back(Utils::toUtf8(run.controller().translate(
            std::string("OperationName.") + operationKindName(run.operations().getOperationAt(index)->getKind()),
            nullptr)));
    std::set<int> pagesWithEntries;
    for (const PrintedEntry& entry : findEntries(texts, headings))
    {
        EXPECT_NE(entry.headingPage, -1) << entry.heading << " not printed";
        // Two missing parts would compare equal as -1, which is why the heading's page is checked
        // first.
        EXPECT_EQ(entry.headingPage, entry.endPage) << entry.heading << " is cut by a page break";
        pagesWithEntries.insert(entry.headingPage);
    }
    EXPECT_GE(pagesWithEntries.size(), 4u) << "entries on four pages or more";
    // The set is sorted, so its last element is the highest page with a heading. Equality with the
    // page count rules out an empty page at the end.
    EXPECT_EQ(*pagesWithEntries.rbegin(), pages) << "the last page holds the last entry";

    // What the report hands the dialog: the document's pages, all selected.
    dialog->setPrintTarget(nullptr);
    wxPrintDialogData offered;
    // With the target taken away, the click leads to a wx print dialog, which the expectation
    // answers. The range it saw is copied to `offered`.
    wxTEST_DIALOG(dialog.click(KIVReport::printButtonId), ExpectPrintDialog(offered));
    EXPECT_TRUE(offered.GetAllPages());
    EXPECT_EQ(offered.GetMinPage(), 1);
    EXPECT_EQ(offered.GetFromPage(), 1);
    EXPECT_EQ(offered.GetMaxPage(), pages);
    EXPECT_EQ(offered.GetToPage(), pages);
}

// Answers wx's question whether to print a document wider than the page
// with Cancel while it lives, and counts the questions.
class DeclineTooWide : public wxModalDialogHook
{
public:
    // wx consults a registered hook before it shows any modal dialog. The hook must be taken out
    // again before the object goes, which the destructor does.
    DeclineTooWide() { Register(); }
    ~DeclineTooWide() override { Unregister(); }
    int asked = 0;

protected:
    // wxID_NONE lets a dialog open as usual, so the print dialog still appears. Any other value
    // becomes the dialog's result without it being shown.
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxMessageDialog*>(dialog) == nullptr)
            return wxID_NONE;
        ++asked;
        return wxID_CANCEL;
    }
    // wx declares this method pure virtual, so it must exist although there is nothing to do.
    void Exit(wxDialog*) override {}
};

// wx's assertions noted instead of failing the test while one lives; the
// program runs with assertions off.
class NotedAssertions
{
public:
    // Installs the handler and empties the list, so notes of an earlier object do not count for
    // this one.
    NotedAssertions() : FPrevious(wxSetAssertHandler(&NotedAssertions::note)) { noted().clear(); }
    ~NotedAssertions() { wxSetAssertHandler(FPrevious); }
    // A copy would put the previous handler back a second time, possibly while the original is
    // still meant to note.
    NotedAssertions(const NotedAssertions&) = delete;
    NotedAssertions& operator=(const NotedAssertions&) = delete;

    // The handler is a plain function without an object, so the messages are kept in a static
    // list. They stay readable until the next NotedAssertions clears them.
    static std::vector<std::string>& noted()
    {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void note(const wxString&, int, const wxString&, const wxString& condition, const wxString& message)
    {
        noted().push_back((condition + ": " + message).utf8_string());
    }

    wxAssertHandler_t FPrevious;
};

// Covers the path on which wx asks, the user declines and the printout ends up with no pages: the
// print must stop and leave no page behind.
TEST_F(ShippedReport, ReportTooWideForThePageIsNotPrintedWhenTheUserDeclines)
{
    // A file name without a blank does not wrap: the entry is wider than
    // the page, and wx asks whether to print it cut.
    std::map<std::string, std::string> backup = kindVariables(okRepairBackup);
    // 600 letters in a row offer no place to break the line.
    backup["OperationFileName"] = "/" + std::string(600, 'x') + ".img";
    run.add(okRepairBackup, "/dev/sda", backup);
    GuiTest::OpenReport dialog;
    TestSupport::TempDir out;
    const std::string pdf = out.file("report.pdf");
    const GuiTest::PDFFileTarget toPDF(pdf);
    dialog->setPrintTarget(&toPDF);
    // All four helpers must be in place before the click, as the print dialog, the question and
    // the assertion all come up while it runs.
    TestSupport::AllowModalDialogs allow;
    NotedAssertions assertions;
    DeclineTooWide decline;
    TestSupport::GtkPrintDialogAnswer answer;
    // Without pages the print ends at once; a printout that counted none
    // as endless would print blank pages without end.
    dialog.click(KIVReport::printButtonId);
    EXPECT_EQ(answer.pagesChosen(), "all");
    EXPECT_EQ(decline.asked, 1);
    // Compares with "less than 1" rather than with 0, so a negative count passes as well as an
    // empty one.
    EXPECT_LT(TestSupport::pdfPageCount(pdf), 1) << "nothing printed";
    // wx's GTK printer refuses a printout without pages with an assertion.
    for (const std::string& message : NotedAssertions::noted())
        EXPECT_NE(message.find("null maxPage"), std::string::npos) << message;
}

// Run by scripts/bench-grid-paint: full repaints of both grids, 32 rows each,
// with the shipped texts.
TEST(ShippedTextsPaintBench, DISABLED_BothGrids)
{
    const char* pairsText = std::getenv("KIV_BENCH_PAIRS");
    // At least seven rounds: "3" and text without a number both give 7, while "20" gives 20.
    const int rounds = std::max(7, pairsText ? std::atoi(pairsText) : 7);
    GuiTest::ReportRun run(shippedOEM(), "");
    useShippedTexts(run.controller());
    std::vector<std::string> operations, devices;
    for (int row = 0; row < 32; ++row)
    {
        // 32 rows run through the 16 kinds twice. The state repeats every six rows and the device
        // alternates, so the rows mix kinds, states and devices. Just the failed rows carry an
        // error code.
        const auto kind = static_cast<OperationKind>(row % 16);
        GuiTest::StubOperation& operation = run.add(kind, row % 2 ? "/dev/sda1" : "/dev/sda", kindVariables(kind));
        setSnapshot(operation, static_cast<OperationState>(row % 6), row % 6 == osFailed ? ErrorCodes::resIOError
                                                                                        : ErrorCodes::resOK,
                    7250000, 1073741824, 0.4f);
        operations.push_back(operation.getId());
        devices.push_back(row % 2 ? "/dev/sda1" : "/dev/sda");
    }
    auto* operationRenderer = new GridCellRendererOperation;
    operationRenderer->itemHeight = 52;
    operationRenderer->iconWidth = 48;
    operationRenderer->verticalSpace = 4;
    operationRenderer->horizontalSpace = 6;
    auto* deviceRenderer = new GridCellRendererDevice;
    deviceRenderer->itemHeight = 56;
    deviceRenderer->iconWidth = 56;
    deviceRenderer->lineCount = 3;
    deviceRenderer->verticalTextBorder = 4;
    deviceRenderer->horizontalTextBorder = 6;
    deviceRenderer->textPrefix = "WindowMain.";
    // The grids are built once, outside the measurement, since repaint times the drawing alone.
    PaintedGrid operationGrid(operations, 52, 440);
    PaintedGrid deviceGrid(devices, 56, 520);
    std::vector<double> operationTimes, deviceTimes;
    // Both grids are painted in every round, so a slow phase of the machine weighs on both figures
    // and not on one of them.
    for (int round = 0; round < rounds; ++round)
    {
        operationTimes.push_back(operationGrid.repaint(*operationRenderer));
        deviceTimes.push_back(deviceGrid.repaint(*deviceRenderer));
    }
    std::sort(operationTimes.begin(), operationTimes.end());
    std::sort(deviceTimes.begin(), deviceTimes.end());
    // With seven rounds this is index 3, the fourth of the sorted times. One slow outlier, such as
    // a cold first round, does not move it. An even count takes the upper of the two middle
    // values.
    const double operationMedian = operationTimes[operationTimes.size() / 2];
    const double deviceMedian = deviceTimes[deviceTimes.size() / 2];
    std::printf("full repaint with the shipped texts (%d rounds): 32 operation rows %.2f ms, 32 device rows %.2f ms\n",
                rounds, operationMedian, deviceMedian);
    std::printf("target: each <= 25 ms: %s\n", operationMedian <= 25.0 && deviceMedian <= 25.0 ? "met" : "NOT met");
    // The references are released before the checks, after the last repaint has used the
    // renderers.
    operationRenderer->DecRef();
    deviceRenderer->DecRef();
    EXPECT_LE(operationMedian, 25.0);
    EXPECT_LE(deviceMedian, 25.0);
}

} // namespace
} // namespace TextsTest
