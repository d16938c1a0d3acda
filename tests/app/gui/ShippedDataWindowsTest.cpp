// Every window of the program once, on the built OEM data and the shipped
// English texts: none of them asks for an OEM path the data lacks, every
// text each shows (captions, choices, fields, grid rows) fits its control at
// the shipped font, with the longest real values (a 20 TB disk and its
// volume, a long debug log path, every text a task can end with), and a
// failed row's picture gives no verdict of its own.

#include "app/gui/GridCellPainting.h"
#include "app/gui/KIVOptions.h"
#include "app/gui/KIVReport.h"
#include "app/gui/WindowAbout.h"
#include "app/wizard/KIVWizard.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/app/gui/ExpectMessage.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/app/gui/StubOperation.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/TestImages.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace
{

constexpr const char* diskId = "PD:/devices/nvme0n1";
constexpr const char* volumeId = "LD:/devices/nvme0n1p1";
constexpr const char* lockedDiskId = "PD:/devices/sdb";

// What the program logs when a window asks for an OEM value or group the
// data does not hold.
bool namesMissingOEMPath(const std::string& line)
{
    for (const char* text : {"Missing OEM Value", "OEM value ", "OEM value missing", "OEM group missing",
                             " missing: ", "not found in", "is gone"})
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class ShippedDataWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(KIV_CONTENT_DIR) + "/KIV.OEM"))
            GTEST_SKIP() << "the built content is missing from " << KIV_CONTENT_DIR;
        // The longest values a real machine gives: a 20 TB disk with a model
        // name of the 40 characters ATA allows, and its one volume with a
        // label of the 32 characters NTFS allows, mounted under it.
        FRun = std::make_unique<MainTest::ProgramSandbox>(
            MainTest::builtContent({KIV_CONTENT_DIR, true}), [](AppTest::ScriptedDeviceManager& devices) {
                AppTest::ScriptedPhysicalDevice& disk = devices.addDisk(diskId);
                disk.vendor = "ATA";
                disk.model = "Seagate IronWolf Pro ST20000NE000-3G5101";
                disk.serial = "ZVT0A1B2C3D4E5F6G7H8";
                disk.revision = "EN01";
                disk.common.blockCount = 39'062'500'000;
                disk.common.writeAccess = true;
                disk.volumes = {volumeId};
                AppTest::ScriptedLogicalDevice& volume = devices.addVolume(volumeId);
                volume.label = "Backups of the family 2019-2026";
                volume.volumeSerial = "4A3C8F1E2B7D6A95";
                volume.mountPoints = {"/media/administrator/Backups of the family 2019-2026"};
                volume.common.blockCount = 39'062'497'952;
                volume.common.writeAccess = true;
                volume.usedBlocks = 31'250'000'000;
                volume.freeBlocks = 7'812'497'952;
                // The longest access line: a disk that refuses to be written
                // even to root.
                AppTest::ScriptedPhysicalDevice& locked = devices.addDisk(lockedDiskId);
                locked.vendor = "ATA";
                locked.model = "Seagate IronWolf Pro ST20000NE000-3G5101";
                locked.common.blockCount = 39'062'500'000;
                locked.common.writeAccess = false;
                locked.common.accessRefusal = EPERM;
            });
        ASSERT_TRUE((*FRun)->waitForDeviceList());
        FFrame = (*FRun)->frame();
        ASSERT_NE(FFrame, nullptr);
        ASSERT_GE(FFrame->deviceGrid()->GetNumberRows(), 1);
        FFrame->selectDeviceRow(0);
    }

    // Clicks the main bar's button and hands the dialog it opens to `steps`,
    // which must close it; a dialog left open is closed after them.
    template <class Dialog>
    bool openFromMainBar(EMainButton button, const std::function<void(Dialog&)>& steps)
    {
        bool shown = false;
        FFrame->CallAfter([&] {
            Dialog* dialog = nullptr;
            if (!TestSupport::runEventLoopUntil([&] { return (dialog = MainTest::openDialog<Dialog>()) != nullptr; },
                                                10000))
                return;
            shown = true;
            steps(*dialog);
            if (Dialog* left = MainTest::openDialog<Dialog>())
                left->EndModal(wxID_CANCEL);
        });
        wxWakeUpIdle();
        wxCommandEvent click(wxEVT_BUTTON, FFrame->button(button)->GetId());
        FFrame->button(button)->GetEventHandler()->ProcessEvent(click);
        return shown;
    }

    // The error lines of the run that name a missing OEM path: the run is
    // ended first, so the log holds every line.
    std::string missingOEMLines()
    {
        (*FRun)->exit();
        const std::string log = (*FRun)->debugLog();
        // The start-up's own lines are there, so the log is the whole run's.
        EXPECT_NE(log.find("Using OEM"), std::string::npos) << "the debug log misses the start-up:\n" << log;
        std::istringstream lines(log);
        std::string found;
        for (std::string line; std::getline(lines, line);)
            if (namesMissingOEMPath(line))
                found += line + "\n";
        return found;
    }

    std::unique_ptr<MainTest::ProgramSandbox> FRun;
    KIVMain* FFrame = nullptr;
};

// The caption shows its whole label: each line of it at the caption's own
// font fits the caption, and the caption lies inside its button's panel.
void expectCaptionFits(const wxStaticText& caption, int cellWidth, const std::string& where)
{
    const wxString label = caption.GetLabelText();
    ASSERT_FALSE(label.empty()) << where;
    const wxRect inside(wxPoint(0, 0), caption.GetParent()->GetClientSize());
    EXPECT_TRUE(inside.Contains(caption.GetRect())) << where << " \"" << label << "\" leaves its panel";
    int lineCount = 0;
    wxStringTokenizer lines(label, "\n");
    while (lines.HasMoreTokens())
    {
        const wxString line = lines.GetNextToken();
        const wxSize extent = caption.GetTextExtent(line);
        EXPECT_LE(extent.x, caption.GetSize().x) << where << " \"" << line << "\" is clipped";
        EXPECT_LE(extent.x, cellWidth) << where << " \"" << line << "\" is wider than the cell";
        ++lineCount;
    }
    EXPECT_LE(lineCount * caption.GetCharHeight(), caption.GetSize().y) << where << " \"" << label << "\"";
}

// The part of the window that can be seen: its screen rectangle cut by the
// client area of every parent up to its dialog.
wxRect visiblePart(const wxWindow& window)
{
    wxRect visible = window.GetScreenRect();
    for (const wxWindow* parent = window.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        visible.Intersect(wxRect(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize()));
        if (parent->IsTopLevel())
            break;
    }
    return visible;
}

std::string rectText(const wxRect& rect)
{
    return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " + std::to_string(rect.x) + "," +
           std::to_string(rect.y);
}

void expectShippedFont(const wxWindow& caption, const std::string& where)
{
    const wxFont font = caption.GetFont();
    EXPECT_EQ(font.GetFaceName(), "Sans") << where;
    EXPECT_EQ(font.GetPointSize(), 9) << where;
}

// A text shows whole when each of its lines at the control's font is no
// wider than the control, its lines are no taller, and the control lies
// inside its parent. `needed` is the control's width for a text `extent`
// pixels wide (its frame and padding added).
void expectTextFits(const wxWindow& control, const wxString& text, const std::function<int(int)>& needed,
                    const std::string& where)
{
    const std::string shown = where + " \"" + text.utf8_string() + "\"";
    int lineCount = 0;
    wxStringTokenizer lines(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (lines.HasMoreTokens())
    {
        const wxString line = lines.GetNextToken();
        EXPECT_LE(needed(control.GetTextExtent(line).x), control.GetSize().x) << shown << " is cut at \"" << line << "\"";
        ++lineCount;
    }
    if (dynamic_cast<const wxStaticText*>(&control) != nullptr)
    {
        EXPECT_LE(lineCount * control.GetCharHeight(), control.GetSize().y) << shown << " loses lines";
    }
    const wxRect inside(wxPoint(0, 0), control.GetParent()->GetClientSize());
    EXPECT_TRUE(inside.Contains(control.GetRect())) << shown << " leaves its panel";
}

// Every control of the window shown on screen: static texts, the items of
// choices, the values of one-line fields, the labels of boxes and buttons.
void expectWindowTextsFit(wxWindow& top, const std::string& where)
{
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&top)) << where;
    const auto asIs = [](int extent) { return extent; };
    std::vector<wxWindow*> windows{&top};
    for (size_t index = 0; index < windows.size(); ++index)
    {
        wxWindow* window = windows[index];
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel())
                windows.push_back(child);
        if (!window->IsShownOnScreen() || window->IsTopLevel())
            continue;
        if (auto* label = dynamic_cast<wxStaticText*>(window))
        {
            if (!label->GetLabelText().empty())
                expectTextFits(*label, label->GetLabelText(), asIs, where);
        }
        else if (auto* choice = dynamic_cast<wxChoice*>(window))
        {
            for (const wxString& item : choice->GetStrings())
                expectTextFits(*choice, item,
                               [choice](int extent) { return choice->GetSizeFromTextSize(extent).x; }, where + " choice");
        }
        else if (auto* field = dynamic_cast<wxTextCtrl*>(window); field != nullptr && field->IsSingleLine())
        {
            if (!field->GetValue().empty())
                expectTextFits(*field, field->GetValue(),
                               [field](int extent) { return field->GetSizeFromTextSize(extent).x; }, where + " field");
        }
        else if (auto* box = dynamic_cast<wxCheckBox*>(window); box != nullptr && !box->GetLabel().empty())
        {
            EXPECT_LE(box->GetBestSize().x, box->GetSize().x) << where << " box \"" << box->GetLabel() << "\" is cut";
        }
        else if (auto* button = dynamic_cast<wxButton*>(window); button != nullptr &&
                                                                 dynamic_cast<wxBitmapButton*>(window) == nullptr &&
                                                                 !button->GetLabel().empty())
        {
            EXPECT_LE(button->GetBestSize().x, button->GetSize().x)
                << where << " button \"" << button->GetLabel() << "\" is cut";
        }
    }
}

// The text with each run of white space as one blank: how a wrapped text
// reads when its lines are put back together.
std::string words(const wxString& text)
{
    std::string joined;
    wxStringTokenizer tokens(text, " \n", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens())
        joined += (joined.empty() ? "" : " ") + tokens.GetNextToken().utf8_string();
    return joined;
}

// Each row of the grid as its renderer lays it out: every line inside the
// column and the row, the column inside the grid's window, and the row shows
// the whole of each text `wholeTexts` names for it.
void expectGridRowsFit(wxGrid& grid, const std::string& where,
                       const std::function<std::vector<wxString>(int row)>& wholeTexts)
{
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&grid)) << where;
    ASSERT_GT(grid.GetNumberRows(), 0) << where;
    // The grid keeps its own reference.
    wxGridCellRenderer* renderer = grid.GetCellRenderer(0, 0);
    ASSERT_NE(renderer, nullptr) << where;
    renderer->DecRef();
    auto* texts = dynamic_cast<GridCellPainting::TextRenderer*>(renderer);
    ASSERT_NE(texts, nullptr) << where;
    const int width = grid.GetColSize(0);
    EXPECT_LE(width, grid.GetGridWindow()->GetClientSize().x) << where << ": the column is wider than the grid";
    for (int row = 0; row < grid.GetNumberRows(); ++row)
    {
        const GridCellPainting::CellTexts cell = texts->cellTexts(grid, row, 0, width, false);
        std::string shown;
        for (const GridCellPainting::CellText& line : cell.lines)
        {
            wxCoord lineWidth = 0;
            wxCoord lineHeight = 0;
            grid.GetTextExtent(line.text, &lineWidth, &lineHeight, nullptr, nullptr, &cell.font);
            EXPECT_LE(line.at.x + lineWidth, width) << where << " row " << row << " is cut: \"" << line.text << "\"";
            EXPECT_LE(line.at.y + lineHeight, grid.GetRowSize(row))
                << where << " row " << row << " loses its line \"" << line.text << "\"";
            shown += (shown.empty() ? "" : " ") + words(line.text);
        }
        for (const wxString& whole : wholeTexts(row))
            EXPECT_NE(shown.find(words(whole)), std::string::npos)
                << where << " row " << row << " shows \"" << shown << "\", not all of \"" << whole << "\"";
    }
}

TEST_F(ShippedDataWindows, EveryWindowOpensWithoutAMissingOEMPath)
{
    TestSupport::AllowModalDialogs allow;
    for (const EMainButton family : {mbDiagnostics, mbBenchmark, mbRepair})
    {
        int pages = 0;
        const bool shown = openFromMainBar<KIVWizard>(family, [&](KIVWizard& wizard) {
            ASSERT_TRUE(TestSupport::runEventLoopUntil(
                [&] { return dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage()) != nullptr; }, 30000));
            pages = 1;
            // Through the pages of the operations ticked by default, short of
            // Finish, so that each page reads its pictures and defaults.
            for (int step = 0; step < 10 && !wizard.showsFinish(); ++step)
            {
                const int index = wizard.currentPageIndex();
                MainTest::press(wizard.next());
                if (!TestSupport::runEventLoopUntil([&] { return wizard.currentPageIndex() != index; }, 3000))
                    break;
                ++pages;
            }
            MainTest::press(wizard.FindWindow(KIVWizard::cancelButtonId));
        });
        EXPECT_TRUE(shown) << "wizard of button " << family;
        EXPECT_GE(pages, 1) << "wizard of button " << family;
    }
    EXPECT_TRUE(openFromMainBar<KIVReport>(mbReport, [](KIVReport& report) { report.EndModal(wxID_CANCEL); }));
    EXPECT_TRUE(openFromMainBar<KIVOptions>(mbOptions, [](KIVOptions& options) { options.EndModal(wxID_CANCEL); }));
    EXPECT_TRUE(openFromMainBar<WindowAbout>(mbAbout, [](WindowAbout& about) {
        TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 30000);
        // The about window keeps its size, so a long line is cut, not wrapped.
        std::vector<wxWindow*> windows{&about};
        for (size_t index = 0; index < windows.size(); ++index)
        {
            for (wxWindow* child : windows[index]->GetChildren())
                windows.push_back(child);
            auto* label = dynamic_cast<wxStaticText*>(windows[index]);
            if (label == nullptr || label->GetLabel().empty())
                continue;
            const int textWidth = label->GetTextExtent(label->GetLabel()).GetWidth();
            const int room = label->GetParent()->GetClientSize().GetWidth() - label->GetPosition().x;
            EXPECT_LE(textWidth, room) << "about line cut: " << label->GetLabel().utf8_string();
        }
        about.EndModal(wxID_OK);
    }));
    EXPECT_EQ(missingOEMLines(), "");
}

TEST_F(ShippedDataWindows, MainBarAndWizardCaptionsAreNotClipped)
{
    const OEMValue* cell =
        (*FRun)->controller().oem()->root()->value(std::string("UI/Config/ButtonBar/ButtonLabelWidth"));
    ASSERT_EQ(cell->valueType(), OEMValueType::Int32);
    const int cellWidth = cell->getInt32();
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(FFrame));
    for (int button = 0; button < mbCount; ++button)
    {
        const std::string where = "main bar button " + std::to_string(button);
        expectShippedFont(*FFrame->caption(static_cast<EMainButton>(button)), where);
        expectCaptionFits(*FFrame->caption(static_cast<EMainButton>(button)), cellWidth, where);
    }

    TestSupport::AllowModalDialogs allow;
    const bool shown = openFromMainBar<KIVWizard>(mbBenchmark, [&](KIVWizard& wizard) {
        const auto captionsFit = [&](const std::string& state) {
            ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&wizard)) << state;
            // The wizard gives its captions no width of their own: each fits
            // its button's panel, and the panel the dialog.
            const wxRect dialog = wizard.GetScreenRect();
            for (const wxStaticText* caption : {wizard.previousCaption(), wizard.nextCaption(), wizard.cancelCaption()})
            {
                expectCaptionFits(*caption, caption->GetParent()->GetClientSize().x, "wizard " + state);
                EXPECT_TRUE(dialog.Contains(caption->GetParent()->GetScreenRect()))
                    << "wizard " << state << ": \"" << caption->GetLabelText() << "\" leaves the dialog";
            }
        };
        ASSERT_TRUE(TestSupport::runEventLoopUntil(
            [&] { return dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage()) != nullptr; }, 30000));
        captionsFit("list page");
        for (int step = 0; step < 10 && !wizard.showsFinish(); ++step)
        {
            const int index = wizard.currentPageIndex();
            MainTest::press(wizard.next());
            ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return wizard.currentPageIndex() != index; }, 30000));
        }
        ASSERT_TRUE(wizard.showsFinish());
        captionsFit("last page");
        wizard.EndModal(wxID_CANCEL);
    });
    EXPECT_TRUE(shown);
}

// A backup is a read; when it fails, its row says so in words, and its
// picture must not contradict them with a green check (nor add a red mark).
TEST_F(ShippedDataWindows, AFailedReadRowShowsNoVerdictColourInItsPicture)
{
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    Operations::OperationManager& manager = (*FRun)->controller().getOperationManager();
    auto* backup = new GuiTest::StubOperation(Operations::okRepairBackup, "PD:/devices/a", 3, 10,
                                               ErrorCodes::resDirectoryNotFound);
    manager.add(backup);
    ASSERT_EQ(FFrame->operationGrid()->GetNumberRows(), 1);
    wxCommandEvent start(wxEVT_BUTTON, KIVMain::startButtonId);
    FFrame->button(mbStart)->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return !manager.isRunning(); }, 10000));
    ASSERT_EQ(backup->getStatus().state, Operations::osFailed);
    FFrame->Raise();
    // Placed means nothing waits either, the row's redraw included.
    ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(FFrame));

    wxGrid& grid = *FFrame->operationGrid();
    const wxRect cell = grid.CellToRect(0, 0);
    const wxPoint corner = grid.GetGridWindow()->ClientToScreen(grid.CalcScrolledPosition(cell.GetPosition()));
    const wxImage row = TestSupport::screenshot(wxRect(corner, cell.GetSize()));
    ASSERT_TRUE(row.IsOk());
    const OEMValue* iconWidth =
        (*FRun)->controller().oem()->root()->value(std::string("UI/Config/OperationList/IconWidth"));
    ASSERT_EQ(iconWidth->valueType(), OEMValueType::Int32);
    const wxRect picture(0, 0, iconWidth->getInt32(), row.GetHeight());

    // The picture is there: the area is not one plain background.
    int drawn = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (row.GetRed(x, y) != row.GetRed(0, 0) || row.GetGreen(x, y) != row.GetGreen(0, 0) ||
                row.GetBlue(x, y) != row.GetBlue(0, 0))
                ++drawn;
    EXPECT_GT(drawn, 200) << "no picture in the failed row";
    EXPECT_EQ(TestSupport::verdictColouredPixels(row, picture), 0) << "the failed read's picture shows a verdict colour";
}

// Tasks on the 20 TB disk, one for each way a task can end (each failure,
// each kind finished after days at full size) and one waiting and one
// running; what each row must show whole.
class EveryTaskEnd
{
public:
    explicit EveryTaskEnd(KIVController& controller) : FController(controller)
    {
        Operations::OperationManager& manager = controller.getOperationManager();
        for (int32_t result = ErrorCodes::resNotImplemented; result <= ErrorCodes::resUnsupportedDevice; ++result)
        {
            Operations::OperationStatus status;
            status.state = Operations::osFailed;
            status.result = static_cast<ErrorCodes::EResult>(result);
            add(manager, Operations::okRepairWipe, diskId, status);
        }
        for (int32_t kind = Operations::okDiagnosticSequentialRead; kind <= Operations::okRepairRestore; ++kind)
        {
            Operations::OperationStatus status;
            status.state = Operations::osCompleted;
            status.progress = 1.0f;
            status.ioByteCount = 20'000'000'000'000;
            status.elapsedUS = 123'456'789'012;
            add(manager, static_cast<Operations::OperationKind>(kind),
                kind == Operations::okRepairFormat ? volumeId : diskId, status);
        }
        add(manager, Operations::okRepairBackup, diskId, Operations::OperationStatus{});
        Operations::OperationStatus running;
        running.state = Operations::osRunning;
        running.progress = 0.5f;
        add(manager, Operations::okBenchmarkButterflyWrite, diskId, running);
    }

    // The reason of a failed task's row.
    std::vector<wxString> wholeTexts(const std::string& id) const
    {
        const auto found = FResults.find(id);
        if (found == FResults.end())
            return {};
        return {wxString(FController.translate(std::string("Result.") + ErrorCodes::resultName(found->second), nullptr))};
    }

private:
    void add(Operations::OperationManager& manager, Operations::OperationKind kind, const char* device,
             const Operations::OperationStatus& status)
    {
        auto* operation = new GuiTest::StubOperation(kind, device);
        manager.add(operation);
        operation->setStatus(status);
        if (status.state == Operations::osFailed)
            FResults[operation->getId()] = status.result;
    }

    KIVController& FController;
    std::map<std::string, ErrorCodes::EResult> FResults;
};

TEST_F(ShippedDataWindows, MainWindowShowsEveryDeviceLineAndTaskEndWhole)
{
    const EveryTaskEnd tasks((*FRun)->controller());
    // A finish repaints the list as a run's end would.
    FFrame->onAllOperationsFinished();
    ASSERT_GT(FFrame->operationGrid()->GetNumberRows(), 40);
    ASSERT_GE(FFrame->deviceGrid()->GetNumberRows(), 3);
    for (const int row : {0, 1, 2})
    {
        FFrame->selectDeviceRow(row);
        const std::string where = "main window, device row " + std::to_string(row);
        expectWindowTextsFit(*FFrame, where);
        expectGridRowsFit(*FFrame->deviceGrid(), where + ", device list", [](int) { return std::vector<wxString>{}; });
    }
    wxGrid& taskList = *FFrame->operationGrid();
    expectGridRowsFit(taskList, "task list",
                      [&](int row) { return tasks.wholeTexts(taskList.GetCellValue(row, 0).utf8_string()); });
}

TEST_F(ShippedDataWindows, ReportDialogShowsEveryTaskEndWhole)
{
    const EveryTaskEnd tasks((*FRun)->controller());
    TestSupport::AllowModalDialogs allow;
    EXPECT_TRUE(openFromMainBar<KIVReport>(mbReport, [&](KIVReport& report) {
        expectWindowTextsFit(report, "report dialog");
        Operations::OperationManager& manager = (*FRun)->controller().getOperationManager();
        expectGridRowsFit(*report.selectionGrid(), "report rows",
                          [&](int row) { return tasks.wholeTexts(manager.getOperationAt(row)->getId()); });
        report.EndModal(wxID_CANCEL);
    }));
}

TEST_F(ShippedDataWindows, EveryWizardPageShowsItsTextsWhole)
{
    TestSupport::AllowModalDialogs allow;
    struct Family
    {
        EMainButton button;
        int deviceRow;
        size_t operations;
    };
    // The format page only for the volume, the rest on the disk.
    for (const Family family : {Family{mbDiagnostics, 0, 6}, Family{mbBenchmark, 0, 6}, Family{mbRepair, 0, 4},
                                Family{mbRepair, 1, 4}})
    {
        FFrame->selectDeviceRow(family.deviceRow);
        for (size_t chosen = 0; chosen < family.operations; ++chosen)
        {
            const std::string where =
                "wizard " + std::to_string(family.button) + " on row " + std::to_string(family.deviceRow) + " with " +
                std::to_string(chosen);
            EXPECT_TRUE(openFromMainBar<KIVWizard>(family.button, [&](KIVWizard& wizard) {
                KIVWizardPageOperationList* list = nullptr;
                ASSERT_TRUE(TestSupport::runEventLoopUntil(
                    [&] { return (list = dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage())) != nullptr; },
                    30000));
                ASSERT_EQ(list->rowCount(), family.operations);
                // Set without the click's event: the destructive ones ask first.
                for (size_t row = 0; row < list->rowCount(); ++row)
                    list->rowCheckBox(row)->SetValue(row == chosen && list->rowCheckBox(row)->IsEnabled());
                expectWindowTextsFit(wizard, where + ", list page");
                for (int step = 1; step < 10 && !wizard.showsFinish(); ++step)
                {
                    const int index = wizard.currentPageIndex();
                    MainTest::press(wizard.next());
                    // A page that needs an answer first (a backup's file) ends the walk.
                    if (!TestSupport::runEventLoopUntil([&] { return wizard.currentPageIndex() != index; }, 1000))
                        break;
                    expectWindowTextsFit(wizard, where + ", page " + std::to_string(step));
                }
                wizard.EndModal(wxID_CANCEL);
            })) << where;
        }
    }
}

TEST_F(ShippedDataWindows, OptionsShowTheWholeDebugLogPathAndAboutItsTexts)
{
    // Where a distribution keeps a program's state, under a user with a long name.
    const std::string folder = FRun->folder() + "/home/administrator.of.the.machine/.local/state/kivapx/logs";
    std::filesystem::create_directories(folder);
    (*FRun)->controller().setDebugLogFile(folder + "/kivapx-debug-2026-12-13.log");
    TestSupport::AllowModalDialogs allow;
    EXPECT_TRUE(openFromMainBar<KIVOptions>(mbOptions, [](KIVOptions& options) {
        expectWindowTextsFit(options, "options");
        options.EndModal(wxID_CANCEL);
    }));
    EXPECT_TRUE(openFromMainBar<WindowAbout>(mbAbout, [](WindowAbout& about) {
        TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 30000);
        expectWindowTextsFit(about, "about");
        about.EndModal(wxID_OK);
    }));
}

// Each row of a wizard's first page can be seen whole at the wizard's own
// size, the shipped font and texts: when Tab (or a click) reaches a row, the
// row is on the screen, neither cut by the page nor under its header or
// footer. A list too long for the page scrolls to the row.
TEST_F(ShippedDataWindows, EveryRowOfEveryOperationListIsSeenWhenReached)
{
    TestSupport::AllowModalDialogs allow;
    for (const EMainButton family : {mbDiagnostics, mbBenchmark, mbRepair})
    {
        SCOPED_TRACE("wizard of button " + std::to_string(family));
        size_t rows = 0;
        const bool shown = openFromMainBar<KIVWizard>(family, [&](KIVWizard& wizard) {
            KIVWizardPageOperationList* page = nullptr;
            ASSERT_TRUE(TestSupport::runEventLoopUntil(
                [&] { return (page = dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage())) != nullptr; },
                30000));
            ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(page));
            rows = page->rowCount();
            // A list that does not show every row at once shows a scroll
            // bar, which takes its room from the rows.
            const wxWindow* list = page->rowCheckBox(0)->GetParent();
            bool allSeen = true;
            for (size_t row = 0; row < rows; ++row)
                allSeen = allSeen && visiblePart(*page->rowCheckBox(row)) == page->rowCheckBox(row)->GetScreenRect();
            if (!allSeen)
            {
                EXPECT_LT(list->GetClientSize().x, list->GetSize().x) << "the list hides rows without a scroll bar";
            }
            for (size_t row = 0; row < rows; ++row)
            {
                wxCheckBox* box = page->rowCheckBox(row);
                const std::string label = box->GetLabelText().utf8_string();
                box->SetFocus();
                EXPECT_TRUE(TestSupport::runEventLoopUntil(
                    [&] { return rectText(visiblePart(*box)) == rectText(box->GetScreenRect()); }, 30000))
                    << label;
                EXPECT_TRUE(box->IsShownOnScreen()) << label;
                EXPECT_EQ(rectText(visiblePart(*box)), rectText(box->GetScreenRect())) << label << " is not seen whole";
                for (const wxStaticText* text : {page->header(), page->footer()})
                    EXPECT_FALSE(text->GetScreenRect().Intersects(box->GetScreenRect()))
                        << label << " lies under \"" << text->GetLabelText().utf8_string() << "\"";
            }
            wizard.EndModal(wxID_CANCEL);
        });
        EXPECT_TRUE(shown);
        EXPECT_GE(rows, 4u);
    }
}

// The about window's lines keep the dialog's margin from its edges, and the
// licence, the window's main content, gets the room between the lines and
// the bottom row, also after the window manager changes the client area.
TEST_F(ShippedDataWindows, AboutWindowKeepsItsMarginsAndGivesTheLicenceTheRoomLeft)
{
    constexpr int margin = 5;
    TestSupport::AllowModalDialogs allow;
    EXPECT_TRUE(openFromMainBar<WindowAbout>(mbAbout, [&](WindowAbout& about) {
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 30000));
        ASSERT_NO_FATAL_FAILURE(TestSupport::waitUntilPlaced(&about));
        const wxRect client(about.ClientToScreen(wxPoint(0, 0)), about.GetClientSize());
        const wxRect panel = about.textPanel()->GetScreenRect();
        int linesBottom = client.y;
        std::vector<wxWindow*> windows{&about};
        for (size_t index = 0; index < windows.size(); ++index)
        {
            for (wxWindow* child : windows[index]->GetChildren())
                windows.push_back(child);
            const auto* label = dynamic_cast<wxStaticText*>(windows[index]);
            if (label == nullptr || label->GetLabel().empty())
                continue;
            const wxRect line = label->GetScreenRect();
            const std::string text = label->GetLabelText().utf8_string();
            EXPECT_GE(line.GetLeft(), client.GetLeft() + margin) << text << " " << rectText(line);
            EXPECT_LE(line.GetRight(), client.GetRight() - margin) << text << " " << rectText(line);
            EXPECT_GE(line.GetTop(), client.GetTop() + margin) << text << " " << rectText(line);
            if (line.GetBottom() < panel.GetTop())
                linesBottom = std::max(linesBottom, line.GetBottom());
        }
        // Between the lines and the bottom row, nothing but the licence.
        EXPECT_LE(panel.GetTop() - linesBottom, 4 * margin) << rectText(panel);
        EXPECT_GT(panel.height, linesBottom - client.GetTop()) << "the lines take more room than the licence";
        EXPECT_GT(panel.height, client.GetBottom() - panel.GetBottom()) << "the bottom row takes more room";
        const auto viewFillsPanel = [&] {
            return about.htmlView()->GetRect() == wxRect(wxPoint(0, 0), about.textPanel()->GetClientSize());
        };
        EXPECT_TRUE(viewFillsPanel()) << rectText(about.htmlView()->GetRect());
        for (const wxSize size : {wxSize(450, 380), wxSize(450, 440)})
        {
            about.SetSize(size);
            EXPECT_TRUE(TestSupport::runEventLoopUntil(viewFillsPanel, 30000))
                << rectText(about.htmlView()->GetRect()) << " in " << rectText(about.textPanel()->GetRect());
        }
        about.EndModal(wxID_OK);
    }));
}

// Help that the desktop cannot show leaves its address, the help page's full
// path, to the user in the shipped text: when the opener fails, and when we
// are root for nobody else, where the desktop's opener is still tried but a
// browser refuses to run.
TEST_F(ShippedDataWindows, HelpThatCannotBeShownLeavesItsAddressToTheUser)
{
    TestSupport::ScopedEnvironment noSudo("SUDO_UID", std::nullopt);
    TestSupport::ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
    std::string helpPage = (*FRun)->controller().applicationResourcePath();
    if (helpPage.back() != '/')
        helpPage += '/';
    helpPage += "help/index.html";
    const auto pressHelp = [&] {
        wxCommandEvent click(wxEVT_BUTTON, KIVMain::helpButtonId);
        FFrame->button(mbHelp)->GetEventHandler()->ProcessEvent(click);
    };
    {
        SCOPED_TRACE("an opener that fails");
        TestSupport::TempDir temp;
        const std::string failing = temp.file("opener");
        std::ofstream(failing) << "#!/bin/sh\nexit 4\n";
        std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
        TestSupport::ScopedEnvironment opener("KIVAPX_OPENER", failing);
        wxString message;
        wxTEST_DIALOG(pressHelp(), GuiTest::ExpectMessage(message));
        EXPECT_TRUE(message.Contains(wxString::FromUTF8(helpPage))) << message;
    }
    if (geteuid() == 0)
    {
        SCOPED_TRACE("root for nobody else, the desktop's opener");
        // The desktop's opener found on the path is a recording one.
        TestSupport::RecordingOpener recording;
        const std::string desktopOpener = recording.directory() + "/xdg-open";
        std::filesystem::create_symlink(recording.directory() + "/opener", desktopOpener);
        const std::string path = recording.directory() + ":" + std::getenv("PATH");
        TestSupport::ScopedEnvironment onPath("PATH", path);
        TestSupport::ScopedEnvironment noOpener("KIVAPX_OPENER", std::nullopt);
        wxString message;
        wxTEST_DIALOG(pressHelp(), GuiTest::ExpectMessage(message));
        EXPECT_TRUE(message.Contains(wxString::FromUTF8(helpPage))) << message;
        EXPECT_EQ(recording.arguments(), std::vector<std::string>{"[help/index.html]"}) << "not tried";
    }
}

} // namespace
