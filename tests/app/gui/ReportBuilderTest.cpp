/*
 * Checks the HTML text and the picture files that a KIVReport makes from queued operations,
 * without driving the dialog's grid. A test sets up a ReportRun from OEM values and translated
 * strings, adds operations to it, and then lets a report export into a temporary folder. Document
 * tests go through build(), where a selection reader stands in for the grid, and compare the
 * returned text and often the folder's content. Picture tests mostly call exportImage() directly
 * and look at names, bytes and repeated calls. The run has to stay alive meanwhile, as OEM values
 * are reached through the global applicationController.
 */
#include "app/Operation/OperationWipe.h"
#include "app/gui/KIVReport.h"
#include "core/AtomicFile.h"
#include "core/FileContent.h"
#include "core/TextConversion.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/app/gui/ReportFixture.h"
#include "tests/support/BrowserCheck.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/ChildRun.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TestPaths.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using GuiTest::ReportRun;
using GuiTest::stringEntry;
using Operations::OperationKind;
namespace fs = std::filesystem;

constexpr const char* emptyDigest = "D41D8CD98F00B204E9800998ECF8427E";
const std::string builderKindIcon = "UI/Graphics/OperationIcons/BenchmarkSequentialRead";
const std::string categoryIcon = "UI/Graphics/OperationIcons/DiagnosticRead";
const std::string stringIcon = "UI/Graphics/OperationIcons/BenchmarkRandomRead";
const std::string emptyIcon = "UI/Graphics/OperationIcons/LeftOut";
const std::string deviceIcon = "UI/Config/DeviceList/Icons/A/Image";

// Two real pictures in different colours, so that their bytes and therefore their file names
// differ, one String and one Binary of no bytes. The device icon is not set here.
std::vector<TestSupport::OEMSetting> pictures()
{
    return GuiTest::reportOEM({GuiTest::pngSetting(builderKindIcon, *wxBLUE), GuiTest::pngSetting(categoryIcon, *wxGREEN),
                               {stringIcon, OEMPayload("not a picture")}, {emptyIcon, OEMPayload(nullptr, 0)}});
}

// Entries can only show up in the result if the document text holds the %REPORT% marker.
std::string strings(const std::string& document, const std::string& entry)
{
    return stringEntry("WindowReport.HTMLDocument", document) + stringEntry("WindowReport.HTMLReportEntry", entry);
}

// The bars keep a missing picture visible: an entry without both pictures ends in "||]", one with
// both ends in "|name|name]".
const std::string shortEntry = "[$(OperationName)@$(Identifier)|$(OperationImageFile)|$(DeviceImageFile)]";

// Every row selected the way the grid starts, for the rows it has.
KIVReport::SelectionReader rows(std::vector<std::string> cells)
{
    // The cells are captured by copy, so the reader stays usable after the argument is gone. A row
    // the list lacks gives nullopt: with {"0", "1:off"}, row 1 gives "1:off" and row 2 gives
    // nothing.
    return [cells](int32_t row) -> std::optional<std::string> {
        if (row < 0 || static_cast<size_t>(row) >= cells.size())
            return std::nullopt;
        return cells[row];
    };
}

std::string build(KIVReport& report, const std::string& folder, const KIVReport::SelectionReader& selection)
{
    return Utils::toUtf8(report.buildReportHTML(Utils::toWide(folder), selection));
}

std::vector<std::string> filesIn(const std::string& folder)
{
    // Directory iteration has no fixed order, hence the sorting, and expected lists must be sorted
    // as well. A folder that does not exist gives an empty list instead of an exception.
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string md5sumOf(const std::string& path)
{
    // An outside program works out the digest, so the check does not lean on the report's own
    // code. md5sum prints 32 lower-case hex digits before the file name, while the report's names
    // use upper case. Without output the result is empty and matches no name.
    const TestSupport::ChildOutcome outcome = TestSupport::runChild("md5sum", {path});
    std::string digest = outcome.output.empty() ? std::string() : outcome.output[0].substr(0, 32);
    std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return std::toupper(c); });
    return digest;
}

std::string contentOf(const std::string& path)
{
    std::string content;
    // An ASSERT cannot be used in a function that returns a value, so a failed read is recorded
    // and the test goes on with whatever was read.
    EXPECT_TRUE(Files::readFileContent(path, content)) << path;
    return content;
}

std::string oemBytes(const std::string& path)
{
    // The path has to name an existing value of the current run, as the pointer is used at once.
    // The size is passed along because picture data may hold zero bytes, at which a plain C string
    // would end.
    const OEMValue* value = applicationController->oem()->root()->value(path);
    return std::string(reinterpret_cast<const char*>(value->getBinaryData()), value->getBinarySize());
}

TEST(ReportDocument, NothingSelectedGivesTheSkeletonWithoutMarker)
{
    ReportRun run(pictures(), strings("<p>head</p>%REPORT%<p>tail</p>", shortEntry));
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda1");
    TestSupport::TempDir images;
    KIVReport report;
    // The marker vanishes even though no entry takes its place, and no picture is exported for
    // rows that are switched off.
    EXPECT_EQ(build(report, images.path(), rows({"0:off", "1:off"})), "<p>head</p><p>tail</p>");
    EXPECT_TRUE(filesIn(images.path()).empty());
    // A grid without rows selects nothing either.
    EXPECT_EQ(build(report, images.path(), rows({})), "<p>head</p><p>tail</p>");
}

TEST(ReportDocument, MarkersAndEntries)
{
    struct Case
    {
        const char* name;
        std::string document;
        std::string expected;
    };
    // The wipe in row 1 is switched off in every case, so only rows 0 and 2 appear, with nothing
    // between them.
    const std::string entries = "[BenchmarkSequentialRead@/dev/sda]"
                                "[DiagnosticSequentialRead@/dev/sda1]";
    const Case cases[] = {
        {"one marker", "A%REPORT%B", "A" + entries + "B"},
        {"two markers: the first is replaced", "A%REPORT%B%REPORT%C", "A" + entries + "B%REPORT%C"},
        {"no marker: as translated", "A %REPORT B", "A %REPORT B"},
    };
    for (const Case& c : cases)
    {
        // The document text belongs to the run's translations, so each case needs a run of its
        // own.
        ReportRun run(pictures(), strings(c.document, "[$(OperationName)@$(Identifier)]"));
        run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
        run.add(Operations::okRepairWipe, "/dev/sda");
        run.add(Operations::okDiagnosticSequentialRead, "/dev/sda1");
        TestSupport::TempDir images;
        KIVReport report;
        // Row 1 switched off, row 3 the grid does not have.
        EXPECT_EQ(build(report, images.path(), rows({"0", "1:off", "2:on"})), c.expected) << c.name;
        // Only the case without a complete marker expects no bracket. Its rows are selected all
        // the same, but with no place for entries the folder has to stay empty.
        if (c.expected.find('[') == std::string::npos)
        {
            EXPECT_TRUE(filesIn(images.path()).empty()) << c.name << ": no entry, no image";
        }
    }
}

TEST(ReportDocument, EntriesFollowTheManagersOrderOncePerSelectedRow)
{
    ReportRun run(pictures(), strings("%REPORT%", "($(OperationName))"));
    std::vector<std::string> ids;
    for (OperationKind kind : {Operations::okRepairWipe, Operations::okBenchmarkRandomRead,
                               Operations::okDiagnosticButterflyRead, Operations::okRepairFormat})
        ids.push_back(run.add(kind, "/dev/sda").getId());
    // The expectation follows the manager's own order, not that of the add() calls, so it holds
    // however the manager arranges operations. Index 1 is skipped to match "1:off", which leaves
    // 0, 2 and 3.
    std::string expected;
    for (int32_t index = 0; index < run.operations().getOperationCount(); ++index)
        if (index != 1)
            expected += "(" + std::string(Operations::operationKindName(run.operations().getOperationAt(index)->getKind())) + ")";
    TestSupport::TempDir images;
    KIVReport report;
    EXPECT_EQ(build(report, images.path(), rows({"0", "1:off", "2", "3:on"})), expected);
}

// A wipe waiting for Start tells the passes of its method, as the run will make them.
TEST(ReportDocument, AQueuedWipeTellsThePassesOfItsMethod)
{
    ReportRun run(pictures(), strings("%REPORT%", "[$(OperationPassCount) $(OperationStatusState)]"));
    for (const Operations::WipeMethod method : {Operations::wmTwoPassRandom, Operations::wmRandom})
    {
        auto* wipe = new Operations::OperationWipe("/dev/sda");
        // Neither wipe is ever started, so the pass count in the report has to come from this
        // method: 2 for wmTwoPassRandom, 1 for wmRandom.
        wipe->method = method;
        run.operations().add(wipe);
    }
    TestSupport::TempDir images;
    KIVReport report;
    EXPECT_EQ(build(report, images.path(), rows({"0", "1"})), "[2 Pending][1 Pending]");
}

TEST(ReportDocument, DeviceGoneOrWithoutIcon)
{
    ReportRun run(pictures(), strings("%REPORT%", shortEntry));
    run.add(Operations::okRepairWipe, "/dev/sdb");
    run.add(Operations::okRepairWipe, "/dev/sda1");
    TestSupport::TempDir images;
    KIVReport report;
    // The two kinds of gap look different. For /dev/sdb no device supplies Identifier, so the
    // variable shows as [UDV:Identifier], while the operation still knows its name. A picture that
    // cannot be found leaves its variable defined but empty, as both entries show.
    EXPECT_EQ(build(report, images.path(), rows({"0", "1"})),
              "[RepairWipe@[UDV:Identifier]||][RepairWipe@/dev/sda1||]");
    EXPECT_TRUE(filesIn(images.path()).empty()) << "neither picture exists";
}

// Devices the show settings leave out of the list are still there: their
// entries keep their variables.
TEST(ReportDocument, DevicesLeftOutOfTheListKeepTheirEntries)
{
    ReportRun run(pictures(), strings("%REPORT%", "[$(OperationName)@$(Identifier) $(DeviceClass)]"));
    run.add(Operations::okRepairWipe, "/dev/sda");
    run.add(Operations::okRepairWipe, "/dev/sda1");
    run.controller().setShowPhysicalDevices(false);
    run.controller().setShowLogicalDevices(false);
    // The rescan applies the two show settings. The operations were queued before it, while both
    // devices were still listed.
    run.rescan();
    // With an empty list, the identifiers and device classes expected below cannot have come from
    // it.
    ASSERT_EQ(run.controller().getDeviceCount(), 0);
    TestSupport::TempDir images;
    KIVReport report;
    EXPECT_EQ(build(report, images.path(), rows({"0", "1"})),
              "[RepairWipe@/dev/sda dcPhysical][RepairWipe@/dev/sda1 dcLogical]");
}

TEST(ReportDocument, CurrentDateAndTimeInTheDocumentOnly)
{
    ReportRun run(pictures(), strings("$(CurrentDateAndTime)%REPORT%", "<$(CurrentDateAndTime)>"));
    run.add(Operations::okRepairWipe, "/dev/sda");
    TestSupport::TempDir images;
    KIVReport report;
    const std::string document = build(report, images.path(), rows({"0"}));
    // substr(19) throws on a text shorter than that, so the length is asserted first.
    ASSERT_GT(document.size(), 19u) << document;
    // Date and time take 19 characters, with a slash at index 4, a space at 10 and a colon at 13.
    // The entry follows directly, and there the same variable is unknown.
    EXPECT_EQ(document.substr(19), "<[UDV:CurrentDateAndTime]>") << "not among the entry's variables";
    EXPECT_EQ(document[4], '/');
    EXPECT_EQ(document[10], ' ');
    EXPECT_EQ(document[13], ':');
}

TEST(ReportImages, SharedPicturesAreWrittenOnceUnderTheirDigest)
{
    ReportRun run(pictures(), strings("%REPORT%", shortEntry));
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda");
    run.add(Operations::okDiagnosticSequentialRead, "/dev/sda");
    TestSupport::TempDir images;
    KIVReport report;
    const std::string document = build(report, images.path(), rows({"0", "1", "2"}));

    // build() has already written these pictures. The calls only ask for their names, and must add
    // no file to the three compared below.
    const std::string kindName = report.exportImage(builderKindIcon, Utils::toWide(images.path()));
    const std::string categoryName = report.exportImage(categoryIcon, Utils::toWide(images.path()));
    const std::string deviceName = report.exportImage(deviceIcon, Utils::toWide(images.path()));
    std::vector<std::string> expected = {kindName, categoryName, deviceName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(images.path()), expected);
    // Three entries refer to six pictures, yet three files are enough. The diagnostic operation
    // has no picture of its own kind in this OEM, so it takes the one of its category.
    EXPECT_EQ(document, "[BenchmarkSequentialRead@/dev/sda|" + kindName + "|" + deviceName + "]" +
                            "[BenchmarkSequentialRead@/dev/sda|" + kindName + "|" + deviceName + "]" +
                            "[DiagnosticSequentialRead@/dev/sda|" + categoryName + "|" + deviceName + "]");
    for (const auto& [name, oemPath] : {std::pair{kindName, builderKindIcon}, {categoryName, categoryIcon},
                                        {deviceName, deviceIcon}})
    {
        // The digest of the bytes and their type's extension.
        EXPECT_EQ(md5sumOf(images.file(name)) + ".png", name);
        EXPECT_EQ(contentOf(images.file(name)), oemBytes(oemPath));
    }
}

TEST(ReportImages, AnExistingFileOfThatNameStaysUntouched)
{
    ReportRun run(pictures(), strings("%REPORT%", shortEntry));
    TestSupport::TempDir images;
    KIVReport first;
    // The first export only serves to learn the name, which depends on the picture's bytes and not
    // on the folder.
    const std::string name = first.exportImage(builderKindIcon, Utils::toWide(images.path()));
    ASSERT_EQ(name.size(), 32u + std::strlen(".png"));
    TestSupport::TempDir other;
    std::ofstream(other.file(name)) << "something else";
    struct stat before{};
    ASSERT_EQ(::stat(other.file(name).c_str(), &before), 0);
    // A new report has no names remembered from the first one, so it has to come to the same name
    // by itself and then find the file there.
    KIVReport second;
    EXPECT_EQ(second.exportImage(builderKindIcon, Utils::toWide(other.path())), name);
    EXPECT_EQ(contentOf(other.file(name)), "something else");
    struct stat after{};
    ASSERT_EQ(::stat(other.file(name).c_str(), &after), 0);
    // The same inode shows that the file was not replaced by a new one moved into its place. The
    // content check above covers rewriting it in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A value without bytes is no picture: a String, a Binary of none (what the
// OEM picture budget leaves of a picture past the total) and a missing value
// are named by no file, and none is written, a file of no bytes least of all.
TEST(ReportImages, AValueWithoutBytesIsNoPictureFile)
{
    ReportRun run(pictures(), strings("%REPORT%", shortEntry));
    TestSupport::TempDir images;
    const std::wstring folder = Utils::toWide(images.path());
    KIVReport report;
    for (const std::string& path : {stringIcon, emptyIcon, std::string("UI/Graphics/OperationIcons/Nothing")})
        for (int call = 0; call < 2; ++call)
            EXPECT_EQ(report.exportImage(path, folder), "") << path << ", call " << call;
    EXPECT_EQ(filesIn(images.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(images.file(emptyDigest)));
}

TEST(ReportImages, TheNameStaysForTheDialogsLifeAndMissingFilesReturn)
{
    ReportRun run(pictures(), strings("%REPORT%", shortEntry));
    TestSupport::TempDir images;
    const std::wstring folder = Utils::toWide(images.path());
    KIVReport report;
    const std::string name = report.exportImage(builderKindIcon, folder);

    // The OEM value changes under the open dialog: the name does not.
    applicationController->oem()->root()->value(builderKindIcon)->setBinary("new", 3);
    // Worked out afresh, the name would change, as these three bytes have another digest and are
    // no PNG. The same report object has to be used throughout, since it is what holds on to the
    // name.
    EXPECT_EQ(report.exportImage(builderKindIcon, folder), name);

    // Deleted meanwhile, or asked for in another folder that does not exist
    // yet: written again under the same name.
    ASSERT_TRUE(fs::remove(images.file(name)));
    EXPECT_EQ(report.exportImage(builderKindIcon, folder), name);
    EXPECT_TRUE(fs::is_regular_file(images.file(name)));
    // Three missing levels at once, with a space, '#' and '%' in their names, which have a special
    // meaning in web addresses but must be taken literally in a path.
    const std::string nested = images.file("a b/#c/%d");
    // A backslash at the end counts as a separator and does not become part of the folder's name.
    EXPECT_EQ(report.exportImage(builderKindIcon, Utils::toWide(nested + "\\")), name);
    EXPECT_TRUE(fs::is_regular_file(nested + "/" + name));

    // A folder in the way is no file: the export fails, but keeps the name.
    TestSupport::TempDir blocked;
    // Something with the right name exists here, so a check for mere existence would wrongly take
    // the picture as already written.
    fs::create_directory(blocked.file(name));
    TestSupport::ScopedLogCapture log;
    EXPECT_EQ(report.exportImage(builderKindIcon, Utils::toWide(blocked.path())), name);
    EXPECT_TRUE(fs::is_directory(blocked.file(name)));
    EXPECT_FALSE(log.lines().empty());
}

TEST(ReportImages, AFailedWriteLeavesNoFileAndTheNextOneIsWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    std::vector<uint8_t> big(64 * 1024);
    // The bytes repeat every 256 positions but for the quotient, which shifts them slowly: index 1
    // gives 7, index 251 gives 1757 + 1, cut to 222. A lost or misplaced block would therefore
    // change the digest.
    for (size_t index = 0; index < big.size(); ++index)
        big[index] = static_cast<uint8_t>(index * 7 + index / 251);
    ReportRun run(GuiTest::reportOEM({{builderKindIcon, OEMPayload(big.data(), big.size())}}),
                  strings("%REPORT%", shortEntry));
    // The filler first takes all 128 KiB and is then cut to 100 KiB. At most 28 KiB are free, so
    // writing the 64 KiB picture can begin but not finish.
    TestSupport::ScopedTmpfs full(128 * 1024);
    ASSERT_TRUE(full.mounted());
    // Fill the tmpfs, leaving less room than the picture needs.
    {
        // The inner scope closes the stream before the file is shortened, so no buffered data can
        // be written afterwards.
        std::ofstream filler(full.path() + "/filler", std::ios::binary);
        std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    ::truncate((full.path() + "/filler").c_str(), 100 * 1024);
    const std::wstring folder = Utils::toWide(full.path());
    KIVReport report;
    TestSupport::ScopedLogCapture log;
    // The name comes from the value's bytes, so it is returned even though the file could not be
    // written.
    const std::string name = report.exportImage(builderKindIcon, folder);
    // Bytes of no picture format known: no extension of a picture.
    ASSERT_EQ(name.size(), 32u + std::strlen(".bin"));
    EXPECT_EQ(filesIn(full.path()), std::vector<std::string>{"filler"}) << "no half-written picture";
    EXPECT_FALSE(log.lines().empty());

    ::truncate((full.path() + "/filler").c_str(), 0);
    // Emptying the filler makes room, and the same report tries again: a failed write must not
    // count as done.
    EXPECT_EQ(report.exportImage(builderKindIcon, folder), name);
    EXPECT_EQ(md5sumOf(full.path() + "/" + name) + ".bin", name);
    EXPECT_EQ(fs::file_size(full.path() + "/" + name), big.size());
}

// The document with hostile device texts, as a browser shows it.
TEST(ReportDocument, HostileTextsStayTextInARealBrowser)
{
    const std::string missing = TestSupport::missingBrowserTools();
    if (!missing.empty())
        GTEST_SKIP() << "missing " << missing << " (scripts/install-deps installs them)";
    ReportRun run(pictures(),
                  strings("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Report</title></head>"
                          "<body><h1>Report $(CurrentDateAndTime) on $(ComputerName)</h1>%REPORT%<p>END</p></body></html>",
                          "<div><img src=\"$(OperationImageFile)\" width=\"32\" height=\"32\" alt=\"operation\">"
                          "<img src=\"$(DeviceImageFile)\" width=\"32\" height=\"32\" alt=\"device\">"
                          "<p>Model [$(HardwareModel)] Label [$(VolumeLabel)] File [$(OperationFileName)] "
                          "Done $(OperationStatusProgressPercent)%</p></div>"));
    // The text already looks escaped. To be shown as it stands, its ampersand has to be escaped
    // too, or the browser would show "&" for "&amp;".
    applicationController->translationManager()->FGlobalVariables.replace("ComputerName", "host<br>&amp;");
    run.diskModel = "<script>alert(1)</script>";
    // The byte FF can never occur in UTF-8. The page is expected to show the replacement character
    // U+FFFD for it, the bytes EF BF BD in the check below.
    run.volumeLabel = "<b>A&B</b>\"x\xFF'tail";
    // The changed model and label reach the devices only through a new scan, so it comes before
    // the report is built.
    run.rescan();
    run.add(Operations::okBenchmarkSequentialRead, "/dev/sda", {{"OperationFileName", "a&b <c>.img"}});
    run.add(Operations::okRepairWipe, "/dev/sda1");

    TestSupport::TempDir folder;
    KIVReport report;
    const std::string document = build(report, folder.path(), rows({"0", "1"}));
    // The page goes into the folder of the pictures, as the entries name them without any path.
    ASSERT_TRUE(Files::writeFileAtomically(folder.file("report.html"), document, 0644));
    EXPECT_EQ(TestSupport::htmlComplaints(folder.file("report.html")), "");

    const TestSupport::BrowserView view = TestSupport::viewInBrowser(folder.file("report.html"));
    ASSERT_TRUE(view.ok) << view.failure;
    const std::string text = TestSupport::collapsedWhiteSpace(view.text);
    EXPECT_NE(text.find("on host<br>&amp;"), std::string::npos) << text;
    EXPECT_NE(text.find("Model [<script>alert(1)</script>]"), std::string::npos) << text;
    EXPECT_NE(text.find("Label [<b>A&B</b>\"x\xEF\xBF\xBD'tail]"), std::string::npos) << text;
    EXPECT_NE(text.find("File [a&b <c>.img]"), std::string::npos) << text;
    EXPECT_NE(text.find("END"), std::string::npos) << "the rest of the document follows";
    // The tags ask for 32 by 32, but the pictures are counted by 16 and 8 pixels, which tells them
    // apart. The second entry adds none, as neither the wipe nor /dev/sda1 has a picture.
    EXPECT_EQ(view.countImages(16, 16), 1) << "the first entry's operation picture";
    EXPECT_EQ(view.countImages(8, 8), 1) << "the disk's icon";
}

} // namespace
