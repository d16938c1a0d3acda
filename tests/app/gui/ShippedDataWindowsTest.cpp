// Every window of the program once, on the built OEM data and the shipped
// English texts: none of them asks for an OEM path the data lacks, and the
// captions of the main bar and of the wizard fit their cells at the shipped
// font.

#include "app/gui/KIVOptions.h"
#include "app/gui/KIVReport.h"
#include "app/gui/WindowAbout.h"
#include "app/wizard/KIVWizard.h"
#include "app/wizard/KIVWizardPageOperationList.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "oem/OEMValue.h"
#include "tests/app/gui/ExpectMessage.h"
#include "tests/app/gui/MainWindowRun.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace
{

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
        FRun = std::make_unique<MainTest::MainWindowRun>(
            MainTest::MainWindowRun::BuiltContent{KIV_CONTENT_DIR, true}, [](AppTest::ScriptedDeviceManager& devices) {
                AppTest::ScriptedPhysicalDevice& disk = devices.addDisk("PD:/devices/a");
                disk.model = "Alpha";
                disk.common.blockCount = 64 * 2048;
            });
        ASSERT_TRUE(FRun->waitForDeviceList());
        FFrame = FRun->frame();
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
        FRun->exit();
        const std::string log = FRun->debugLog();
        // The start-up's own lines are there, so the log is the whole run's.
        EXPECT_NE(log.find("Using OEM"), std::string::npos) << "the debug log misses the start-up:\n" << log;
        std::istringstream lines(log);
        std::string found;
        for (std::string line; std::getline(lines, line);)
            if (namesMissingOEMPath(line))
                found += line + "\n";
        return found;
    }

    std::unique_ptr<MainTest::MainWindowRun> FRun;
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

TEST_F(ShippedDataWindows, EveryWindowOpensWithoutAMissingOEMPath)
{
    TestSupport::AllowModalDialogs allow;
    for (const EMainButton family : {mbDiagnostics, mbBenchmark, mbRepair})
    {
        int pages = 0;
        const bool shown = openFromMainBar<KIVWizard>(family, [&](KIVWizard& wizard) {
            ASSERT_TRUE(TestSupport::runEventLoopUntil(
                [&] { return dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage()) != nullptr; }, 5000));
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
        TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 3000);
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
    const OEMValue* cell = FRun->controller().oem()->root()->value(std::string("UI/Config/ButtonBar/ButtonLabelWidth"));
    ASSERT_EQ(cell->valueType(), OEMValueType::Int32);
    const int cellWidth = cell->getInt32();
    TestSupport::runEventLoopFor(200);
    for (int button = 0; button < mbCount; ++button)
    {
        const std::string where = "main bar button " + std::to_string(button);
        expectShippedFont(*FFrame->caption(static_cast<EMainButton>(button)), where);
        expectCaptionFits(*FFrame->caption(static_cast<EMainButton>(button)), cellWidth, where);
    }

    TestSupport::AllowModalDialogs allow;
    const bool shown = openFromMainBar<KIVWizard>(mbBenchmark, [&](KIVWizard& wizard) {
        const auto captionsFit = [&](const std::string& state) {
            TestSupport::runEventLoopFor(100);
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
            [&] { return dynamic_cast<KIVWizardPageOperationList*>(wizard.currentPage()) != nullptr; }, 5000));
        captionsFit("list page");
        for (int step = 0; step < 10 && !wizard.showsFinish(); ++step)
        {
            const int index = wizard.currentPageIndex();
            MainTest::press(wizard.next());
            ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return wizard.currentPageIndex() != index; }, 3000));
        }
        ASSERT_TRUE(wizard.showsFinish());
        captionsFit("last page");
        wizard.EndModal(wxID_CANCEL);
    });
    EXPECT_TRUE(shown);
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
                5000));
            TestSupport::runEventLoopFor(200);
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
                TestSupport::runEventLoopFor(50);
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
        ASSERT_TRUE(TestSupport::runEventLoopUntil([&] { return about.htmlView() != nullptr; }, 3000));
        TestSupport::runEventLoopFor(200);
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
            EXPECT_TRUE(TestSupport::runEventLoopUntil(viewFillsPanel, 2000))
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
    std::string helpPage = FRun->controller().applicationResourcePath();
    if (helpPage.back() != '/')
        helpPage += '/';
    helpPage += "help/index.html";
    const auto pressHelp = [&] {
        wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON_HELP);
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
