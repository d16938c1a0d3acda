// The shipped texts in the windows that exist: what they ask for is in the
// language file, no placeholder caption is left, lines fit at the shipped
// font, and the report preview shows the figures.

#include "app/MessageWindow.h"
#include "core/FileContent.h"
#include "platform/XML.h"
#include "tests/app/TestKIVController.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/WxTesting.h"
#include "tests/texts/ReportDocument.h"
#include "tests/texts/RequiredIDs.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"
#include "tests/texts/gui/ShippedWindows.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlwin.h>
#include <wx/stattext.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <set>

namespace TextsTest
{
namespace
{

// Searches the list of top-level windows, as the controller gives no handle to the window it
// opens. A window that exists but is not shown does not count.
MessageWindow* shownMessageWindow()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* message = dynamic_cast<MessageWindow*>(window); message && message->IsShown())
            return message;
    return nullptr;
}

// Shows a message through the controller, as the windows do, and closes it
// once it is up; gives the labels it showed.
std::vector<std::string> showAndClose(KIVController& controller, const wxString& message, const wxString& caption,
                                      int flags)
{
    // Has to live until showMessage returns, because the message is modal.
    TestSupport::AllowModalDialogs allowed;
    std::vector<std::string> labels;
    wxTimer watchdog;
    // Keeps a failed run from hanging: if the message is still open when the timer fires, the test
    // fails and the window is closed, which lets showMessage return.
    watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (MessageWindow* window = shownMessageWindow())
        {
            ADD_FAILURE() << "the message window stayed open";
            window->EndModal(wxID_CANCEL);
        }
    });
    watchdog.StartOnce(8000);
    // Queued before the message opens, because showMessage blocks until the window is closed. The
    // reference to `labels` stays valid for the same reason: this function is still waiting while
    // the callback runs.
    wxTheApp->CallAfter([&] {
        TestSupport::runEventLoopUntil([] { return shownMessageWindow() != nullptr; }, 30000);
        MessageWindow* window = shownMessageWindow();
        if (!window)
            return;
        // The labels are read before EndModal, while the window is certain to exist.
        labels = labelsOf(window);
        window->EndModal(wxID_NO);
    });
    // Wakes the event loop so that the queued callback is run without waiting for another event.
    wxWakeUpIdle();
    controller.showMessage(message, caption, flags, nullptr);
    watchdog.Stop();
    return labels;
}

// Gives an empty set when the file cannot be read or parsed. Callers therefore have to check the
// size, or a missing file would look like a run without faults.
std::set<std::string> recordedIDs(const std::string& definitions)
{
    std::set<std::string> ids;
    std::string content;
    XML::Document document;
    if (!Files::readFileContent(definitions, content) || XML::parse(document, content) != XML::prOK)
        return ids;
    for (const XML::Element* entry = document.RootElement()->FirstChildElement("String"); entry;
         entry = entry->NextSiblingElement("String"))
        ids.insert(entry->Attribute("ID"));
    return ids;
}

// Runs the program in a sandbox with recording enabled, shows two messages, stops it and compares
// the ids it wrote with the shipped ones.
TEST(WindowTexts, EveryIdTheMessageWindowsAskForIsShipped)
{
    std::vector<TestSupport::OEMSetting> oem = AppTest::iconOEM();
    oem.push_back({"Settings/Translation/EnableDefinitions", OEMPayload(true)});
    AppTest::KIVSandbox run(AppTest::kivContent(oem));
    // A test copy of the shipped folder in the start-up folder, where the
    // program writes lng.def at exit.
    std::filesystem::copy(languageDir(), "lng");
    // Started after the copy, so that the language folder is in place when the controller comes
    // up.
    KIVController& controller = run.start();
    ASSERT_NE(controller.translationManager(), nullptr);
    ASSERT_TRUE(controller.translationManager()->FDefinitionEnabled);
    // Shows that the copied texts are the ones in use before anything else is judged by them.
    ASSERT_EQ(controller.translate("WindowMain.Title", nullptr).substr(0, 6), L"KIVAPX");

    // The question before a write task is ticked, with a disk's and the row's variables.
    Translation::VariableSet row = diskContexts().front().variables;
    // These stand in for the row that was ticked. The name matters for the end of the test, where
    // "Warning.BenchmarkSequentialWrite" must be among the recorded ids.
    row.set("OperationName", "BenchmarkSequentialWrite");
    row.set("OperationIOType", "Write");
    row.set("OperationCategory", "Benchmark");
    const wxString warning = controller.translate("SelectOperationPage.OperationWarning", &row);
    const wxString title = controller.translate("SelectOperationPage.OperationWarningTitle", nullptr);
    std::vector<std::string> shown = showAndClose(controller, warning, title, wxYES_NO | wxNO_DEFAULT);
    // A second message, because the first has the buttons Yes and No and the captions OK and
    // Cancel are to be seen as well.
    const std::vector<std::string> more = showAndClose(controller, "x", "y", wxOK | wxCANCEL);
    shown.insert(shown.end(), more.begin(), more.end());
    expectNoPlaceholder(shown, "the message window");
    for (const char* caption : {"Yes", "No", "OK", "Cancel"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), caption), shown.end()) << caption;
    // labelsOf turns line breaks into blanks, so a warning that the window wrapped is still found
    // as one string.
    EXPECT_NE(std::find(shown.begin(), shown.end(), warning.utf8_string()), shown.end());

    // The definitions are written at exit, so the program has to stop before they are read.
    run.stop();
    const std::set<std::string> recorded = recordedIDs("lng/lng.def");
    // Catches a file that is missing or nearly empty, for which the loop below would find nothing
    // to complain about.
    EXPECT_GE(recorded.size(), 10u);
    const std::vector<std::string> shipped = shippedIDs();
    const std::set<std::string> ids(shipped.begin(), shipped.end());
    for (const std::string& id : recorded)
        EXPECT_TRUE(ids.count(id)) << id << " is asked for but not shipped";
    for (const char* id : {"MessageBox.Yes", "MessageBox.No", "MessageBox.Ok", "MessageBox.Cancel",
                           "SelectOperationPage.OperationWarning", "Warning.BenchmarkSequentialWrite"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

// Widths in pixels at the shipped face and size (Sans 9).
class ShippedFont : public ::testing::Test
{
protected:
    // Measures one line with the font selected in SetUp. The height is required by the call but
    // not used.
    int width(const std::string& text)
    {
        wxCoord w = 0, h = 0;
        FDC.GetTextExtent(wxString::FromUTF8(text), &w, &h);
        return w;
    }

    ShippedTranslation FTexts;
    // Declared before the device context that draws on it, so it is built first and destroyed
    // last. Its size does not limit the measuring of text.
    wxBitmap FBitmap{10, 10};
    wxMemoryDC FDC{FBitmap};
    wxFont FFont{wxFontInfo(9).FaceName("Sans")};

    // The context starts with a default font, so the widths hold for the shipped one only after
    // this.
    void SetUp() override { FDC.SetFont(FFont); }
};

TEST_F(ShippedFont, FixedWindowTextsFit)
{
    // The main window at its minimum width (960) with the splitter at its
    // default (520): the device pane less its icon (56) and borders (2 x 6),
    // the operation pane less its icon (48) and spaces (2 x 6).
    constexpr int deviceRow = 520 - 56 - 2 * 6;
    // Leaves 960 - 520 - 48 - 12 = 380 pixels, while the device row above has 520 - 56 - 12 = 452.
    constexpr int operationRow = 960 - 520 - 48 - 2 * 6;
    constexpr int buttonLabel = 92;
    // The wizard's page width beside its logo.
    constexpr int wizardHeader = 400;

    // Disks come first and volumes after them, and the loop below picks by position. Another disk
    // context would shift the volumes and change which devices are measured.
    std::vector<TextContext> devices = diskContexts();
    for (TextContext& volume : volumeContexts())
        devices.push_back(std::move(volume));
    // The realistic devices (the hostile ones may be as long as their texts).
    for (size_t index : {0u, 1u, 2u, 4u, 5u})
    {
        const TextContext& device = devices[index];
        // Selects the id by the device's class: a disk gives "WindowMain.PhysicalDeviceLine1", any
        // other device "WindowMain.LogicalDeviceLine1".
        const std::string kind = device.variables.find("DeviceClass") == "dcPhysical" ? "Physical" : "Logical";
        for (int line = 1; line <= 3; ++line)
        {
            const std::string text =
                FTexts.text("WindowMain." + kind + "DeviceLine" + std::to_string(line), &device.variables);
            EXPECT_LE(width(text), deviceRow) << device.name << ": " << text;
        }
        for (int32_t kind = 0; kind < 16; ++kind)
            for (int32_t state : {0, 1, 2, 3, 4})
            {
                // A fresh copy for each pair of kind and state, so that no variable of the
                // previous operation shows up in this one's texts.
                Translation::VariableSet set = device.variables;
                exportOperation(kind, set);
                exportStatus(state, 0, 7250000, 1073741824, 0.5f, set);
                for (const char* id : {"OperationList.Header", "OperationList.Status"})
                {
                    const std::string text = FTexts.text(id, &set);
                    EXPECT_LE(width(text), operationRow) << device.name << ": " << text;
                }
                const std::string header = FTexts.text("OperationPage.WizardHeader", &set);
                EXPECT_LE(width(header), wizardHeader) << header;
            }
    }
    for (const char* prefix :
         {"WindowMain.Button", "WindowReport.Button", "Wizard.Button", "WindowOptions.Button", "WindowAbout.Close"})
    {
        for (const std::string& id : shippedIDs())
        {
            if (id.rfind(prefix, 0) == 0)
            {
                // New ids with one of these prefixes are measured without a change here. All of
                // them share the limit of 92 pixels, whichever window they belong to.
                EXPECT_LE(width(FTexts.text(id)), buttonLabel) << id;
            }
        }
    }
    for (const char* category : {"Diagnostic", "Benchmark", "Repair"})
    {
        // The header depends on the category, so each of the three wordings is measured.
        Translation::VariableSet page = devices[0].variables;
        page.set("OperationCategory", category);
        EXPECT_LE(width(FTexts.text("SelectOperationPage.Header", &page)), wizardHeader);
    }
}

TEST(ReportPreview, ShowsTheFiguresOfTheSavedReport)
{
    // Builds the report from two made-up entries without a controller. The second has no device,
    // which must give "device no longer listed".
    ShippedTranslation texts;
    TestSupport::TempDir folder;
    const std::vector<TextContext> disks = diskContexts();
    const std::string document = buildReport(
        texts,
        {{Operations::okBenchmarkSequentialRead, Operations::osCompleted, ErrorCodes::resOK, 7250000, 1073741824,
          &disks[0]},
         {Operations::okRepairWipe, Operations::osFailed, ErrorCodes::resReadOnly, 1000000, 1048576, nullptr}},
        folder.path());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(800, 600));
    auto* preview = new wxHtmlWindow(frame);
    preview->SetPage(wxString::FromUTF8(document));
    const std::string text = preview->ToText().utf8_string();
    // Takes the preview with it, so its text has been copied before.
    frame->Destroy();
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f MB/s", 1073741824.0 / 7250000.0);
    // 1073741824 bytes in 7250000 microseconds must read "148.1 MB/s".
    EXPECT_NE(text.find(speed), std::string::npos) << text;
    for (const char* part : {"Sequential read benchmark", "device no longer listed", "write-protected", "1.0 MB"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The marker in the document's template must have been replaced by the entries.
    EXPECT_EQ(text.find("%REPORT%"), std::string::npos);
}

} // namespace
} // namespace TextsTest
