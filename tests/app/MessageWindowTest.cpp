/*
 * Shows real message windows and answers them from inside their own modal loop, then checks the
 * returned answer, the layout and the colours. ShownMessage carries each run: it queues the test's
 * step, enters showModal, and the step clicks, types or ends the dialog so that show() can return.
 * The window outlives its modal loop, which lets a test inspect it afterwards. A
 * GUIControllerSandbox with the style settings has to exist before the window is made.
 */
#include "app/MessageWindow.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/RecordingGUIController.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/ShownDialog.h"
#include "tests/support/gui/WxTesting.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/app.h>

#include <functional>

namespace
{

using FrameworkTest::GUIControllerSandbox;
using FrameworkTest::guiContent;
using TestSupport::OEMSetting;

// Colours are stored with red in the lowest byte: 0x00F0E0D0 is red D0, green E0, blue F0, and
// 0x000000C0 is a pure red of C0. The colour checks below spell out the same values in red, green,
// blue order.
std::vector<OEMSetting> styledOEM()
{
    return {{"UI/Styles/Main/BackgroundColor", OEMPayload(int32_t(0x00F0E0D0))},
            {"UI/Styles/Main/TextColor", OEMPayload(int32_t(0x00200000))},
            {"UI/Styles/TextButton/TextColor", OEMPayload(int32_t(0x000000C0))}};
}

// One message window shown for real: `step` runs once the modal loop is up;
// a watchdog ends a loop that nothing ended.
class ShownMessage
{
public:
    explicit ShownMessage(std::function<void(MessageWindow&)> step) : FStep(std::move(step))
    {
        FWindow = new MessageWindow(nullptr, 12500, "MessageWindow", wxDefaultPosition, wxSize(400, 300),
                                    wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
    }
    // Destroy() rather than delete, since wxWidgets puts off the deletion of a dialog until its
    // pending events are handled.
    ~ShownMessage() { FWindow->Destroy(); }

    // showModal blocks until the dialog ends, so the watchdog and the step must both be set up
    // before it. The queued step then runs inside the modal loop and has to end it; otherwise the
    // watchdog records a failure after 8 seconds and answers -1.
    int show(const wxString& message, int flags)
    {
        wxTimer watchdog;
        watchdog.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            ADD_FAILURE() << "the message window was not answered";
            FWindow->EndModal(-1);
        });
        watchdog.StartOnce(8000);
        FWindow->CallAfter([this] {
            // The window must be mapped before the pointer can reach it.
            TestSupport::runEventLoopFor(150);
            FStep(*FWindow);
        });
        wxWakeUpIdle();
        const int answer = FWindow->showModal(message, "Caption", flags);
        watchdog.Stop();
        return answer;
    }

    MessageWindow& operator*() { return *FWindow; }

private:
    TestSupport::AllowModalDialogs FAllowed;
    std::function<void(MessageWindow&)> FStep;
    MessageWindow* FWindow;
};

// Buttons have consecutive ids from firstButtonId on. An index past the last button gives null,
// which tests use both to end a loop and to prove that a button is absent.
wxButton* buttonAt(MessageWindow& window, int index)
{
    return dynamic_cast<wxButton*>(window.FindWindow(MessageWindow::firstButtonId + index));
}

TEST(MessageWindow, YesNoWithNoAsDefault)
{
    GUIControllerSandbox run(guiContent(styledOEM()));
    // Both answers are tried, each with a window of its own, because a click ends the modal loop.
    for (const int pressed : {0, 1})
    {
        bool noHadFocus = false;
        std::vector<wxString> captions;
        ShownMessage shown([&](MessageWindow& window) {
            for (int index = 0; buttonAt(window, index); ++index)
                captions.push_back(buttonAt(window, index)->GetLabel());
            // Read before the click, as clicking a button can move the focus to it.
            noHadFocus = wxWindow::FindFocus() == buttonAt(window, 1);
            TestSupport::clickOn(buttonAt(window, pressed));
        });
        const int answer = shown.show("Overwrite the image?", wxYES | wxNO | wxNO_DEFAULT);
        EXPECT_EQ(answer, pressed == 0 ? wxYES : wxNO);
        EXPECT_TRUE(noHadFocus);
        EXPECT_EQ(captions.size(), 2u);
        // Yes and No at the right end of the row.
        MessageWindow& window = *shown;
        const int rowRight = window.buttonPanel()->GetClientSize().x;
        EXPECT_LT(buttonAt(window, 0)->GetPosition().x, buttonAt(window, 1)->GetPosition().x);
        // The last button's right edge must lie 6 pixels from the end of the row, give or take 2.
        // In a row 400 wide, anything from 392 to 396 passes.
        EXPECT_NEAR(buttonAt(window, 1)->GetRect().GetRight(), rowRight - 6, 2);
    }
}

// Creation by class name works only while the class is registered with the wxWidgets runtime type
// information; for an unknown name the result is null.
TEST(MessageWindow, ClassFactoryMakesOne)
{
    wxObject* made = wxCreateDynamicObject("MessageWindow");
    ASSERT_NE(dynamic_cast<MessageWindow*>(made), nullptr);
    delete made;
}

TEST(MessageWindow, OkAloneAnswersOk)
{
    GUIControllerSandbox run(guiContent(styledOEM()));
    ShownMessage shown([](MessageWindow& window) { TestSupport::clickOn(buttonAt(window, 0)); });
    EXPECT_EQ(shown.show("Done.", wxOK), wxOK);
}

TEST(MessageWindow, AllFourButtonsInOrder)
{
    GUIControllerSandbox run(guiContent(styledOEM()));
    std::vector<int> answersById;
    ShownMessage shown([&](MessageWindow& window) {
        for (int index = 0; index < 4; ++index)
            EXPECT_NE(buttonAt(window, index), nullptr) << index;
        // The icon flag must not add a button, so index 4, after the four buttons, is empty.
        EXPECT_EQ(buttonAt(window, 4), nullptr);
        TestSupport::clickOn(buttonAt(window, 3));
    });
    // A clicked button answers with its flag, here wxCANCEL. Escape and the close box answer with
    // wxID_CANCEL instead, which is a different value, so callers have to handle both.
    EXPECT_EQ(shown.show("All of them", wxYES | wxNO | wxOK | wxCANCEL | wxICON_WARNING), wxCANCEL);
    MessageWindow& window = *shown;
    EXPECT_EQ(buttonAt(window, 2)->GetForegroundColour(), wxColour(0xC0, 0, 0)) << "TextButton style";
    EXPECT_EQ(window.messageText()->GetForegroundColour(), wxColour(0, 0, 0x20)) << "Main style";
}

TEST(MessageWindow, EscapeCancels)
{
    GUIControllerSandbox run(guiContent(styledOEM()));
    ShownMessage shown([](MessageWindow& window) {
        // Without a window manager the keyboard follows the pointer.
        wxWindow* no = buttonAt(window, 1);
        const wxRect rect = no->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        no->SetFocus();
        // Lets the pointer move and the focus change take effect before the key is sent, or it
        // might go to another window.
        wxYield();
        simulator.Char(WXK_ESCAPE);
    });
    EXPECT_EQ(shown.show("Escape?", wxYES | wxNO | wxNO_DEFAULT), wxID_CANCEL);
}

TEST(MessageWindow, NoFlagsShowNoButton)
{
    GUIControllerSandbox run(guiContent(styledOEM()));
    bool noButton = false;
    ShownMessage shown([&](MessageWindow& window) {
        noButton = buttonAt(window, 0) == nullptr;
        // What the close box does.
        window.Close();
    });
    EXPECT_EQ(shown.show("No buttons", 0), wxID_CANCEL);
    EXPECT_TRUE(noButton);
}

// A text of words whose extent in the font is exactly the width.
wxString textOfWidth(int width, const wxFont& font)
{
    // A memory DC needs a bitmap selected into it before it can measure text; one pixel is enough.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    // Each W widens the text in a large step and the i's fill the rest in small ones. Once a text
    // is too wide, more i's cannot help, so the search goes on with one more W. An empty string
    // means that no combination hit the width exactly.
    for (int wide = 0; wide < 80; ++wide)
        for (int narrow = 0; narrow < 200; ++narrow)
        {
            const wxString text = wxString('W', wide) + " R&D.img " + wxString('i', narrow);
            const int measured = dc.GetMultiLineTextExtent(text).x;
            if (measured == width)
                return text;
            if (measured > width)
                break;
        }
    return wxString();
}

// The limit is inclusive: a line of exactly 600 pixels stays whole and one of 601 is broken.
TEST(MessageWindow, WrapsAbove600PixelsAndKeepsTheAmpersand)
{
    GUIControllerSandbox run(guiContent(styledOEM()));
    for (const int width : {600, 601})
    {
        wxString label;
        ShownMessage shown([&](MessageWindow& window) {
            // GetLabelText strips mnemonic marks, so an ampersand passed on unescaped would turn
            // "R&D.img" into "RD.img" here.
            label = window.messageText()->GetLabelText();
            window.EndModal(wxOK);
        });
        // Measured with the message control's own font, since an exact pixel width holds for that
        // font only.
        const wxString text = textOfWidth(width, (*shown).messageText()->GetFont());
        ASSERT_FALSE(text.empty()) << "no text of " << width << " px found";
        shown.show(text, wxOK);
        EXPECT_EQ(label.Contains("\n"), width == 601) << width;
        EXPECT_TRUE(label.Contains("R&D.img")) << label.utf8_string();
        EXPECT_LE((*shown).messageText()->GetMinSize().x, 600);
    }
}

TEST(MessageWindow, ScreenShowsTheStyledWindow)
{
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    GUIControllerSandbox run(guiContent(styledOEM()));
    wxImage shot;
    wxRect panel;
    ShownMessage shown([&](MessageWindow& window) {
        // Gives the window time to paint before the picture is taken.
        TestSupport::runEventLoopFor(200);
        // The shot covers just the panel, so pixel (2, height / 2) counts from the panel's own
        // corner: near its left edge, halfway down, away from the buttons at the right.
        panel = window.buttonPanel()->GetScreenRect();
        shot = TestSupport::screenshot(panel);
        window.EndModal(wxOK);
    });
    shown.show("Styled", wxOK);
    ASSERT_TRUE(shot.IsOk());
    // The button row's free left end shows the style's background.
    EXPECT_EQ(wxColour(shot.GetRed(2, panel.height / 2), shot.GetGreen(2, panel.height / 2),
                       shot.GetBlue(2, panel.height / 2)),
              wxColour(0xD0, 0xE0, 0xF0));
}

} // namespace
