/*
 * Checks how the controller recognises key sequences. Most tests build key events by hand and pass
 * them straight to filterKeyEvent, then compare its answers and the names recorded in
 * keySequences. The last one sends simulated key presses through the display and a wx event
 * filter, so the whole path from keyboard to detector is covered.
 */
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/RecordingGUIController.h"

#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{

using FrameworkTest::GUIControllerSandbox;
using FrameworkTest::guiContent;

// Sets each modifier flag from the mask, so that modifiers left out are explicitly off. The type
// can be changed to show that other key events are not counted.
wxKeyEvent keyDown(int code, int modifiers, wxEventType type = wxEVT_KEY_DOWN)
{
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.SetControlDown(modifiers & wxMOD_CONTROL);
    event.SetAltDown(modifiers & wxMOD_ALT);
    event.SetShiftDown(modifiers & wxMOD_SHIFT);
    event.SetMetaDown(modifiers & wxMOD_META);
    return event;
}

// The expected answer follows wxEventFilter: -1 lets the event go on to its normal handling, 1
// reports it as processed. Only the press that completes a sequence gives 1.
struct Press
{
    int code;
    int modifiers;
    int expectedAnswer;
};

struct Case
{
    const char* what;
    std::vector<Press> presses;
    std::vector<std::string> expected;
};

TEST(GUIControllerKeys, SequencesComplete)
{
    // Keys that do not fit leave the progress as it is: Ctrl+X between A and B does no harm. When
    // the A does not count, the sequence still waits for it, so the Ctrl+B after it completes
    // nothing. A completed sequence starts over and can be reported again.
    const Case cases[] = {
        {"Ctrl+A, Ctrl+X, Ctrl+B", {{'A', wxMOD_CONTROL, -1}, {'X', wxMOD_CONTROL, -1}, {'B', wxMOD_CONTROL, 1}}, {"AB"}},
        {"A without control does not count", {{'A', 0, -1}, {'B', wxMOD_CONTROL, -1}}, {}},
        {"extra modifier does not count", {{'A', wxMOD_CONTROL | wxMOD_SHIFT, -1}, {'B', wxMOD_CONTROL, -1}}, {}},
        {"twice in a row",
         {{'A', wxMOD_CONTROL, -1}, {'B', wxMOD_CONTROL, 1}, {'A', wxMOD_CONTROL, -1}, {'B', wxMOD_CONTROL, 1}},
         {"AB", "AB"}},
    };
    for (const Case& c : cases)
    {
        GUIControllerSandbox run(guiContent());
        run->registerKeySequence({wxMOD_CONTROL, "AB", {'A', 'B'}, 0});
        for (const Press& press : c.presses)
        {
            wxKeyEvent event = keyDown(press.code, press.modifiers);
            EXPECT_EQ(run->filterKeyEvent(event), press.expectedAnswer) << c.what << ": key " << char(press.code);
        }
        EXPECT_EQ(run->keySequences, c.expected) << c.what;
    }
}

TEST(GUIControllerKeys, OneKeyCompletingTwoReportsBothInNameOrder)
{
    GUIControllerSandbox run(guiContent());
    // Registered in reverse name order, so that the expected order cannot come from the order of
    // registration. Alt+Q is all of zeta and the last key of alpha.
    run->registerKeySequence({wxMOD_ALT, "zeta", {'Q'}, 0});
    run->registerKeySequence({wxMOD_ALT, "alpha", {'P', 'Q'}, 0});
    wxKeyEvent p = keyDown('P', wxMOD_ALT);
    EXPECT_EQ(run->filterKeyEvent(p), -1);
    wxKeyEvent q = keyDown('Q', wxMOD_ALT);
    EXPECT_EQ(run->filterKeyEvent(q), 1);
    EXPECT_EQ(run->keySequences, (std::vector<std::string>{"alpha", "zeta"}));
}

TEST(GUIControllerKeys, OnlyKeyDownCountsAndUnregisterForgets)
{
    GUIControllerSandbox run(guiContent());
    run->registerKeySequence({0, "F", {WXK_F5}, 0});
    wxKeyEvent up = keyDown(WXK_F5, 0, wxEVT_KEY_UP);
    EXPECT_EQ(run->filterKeyEvent(up), -1);
    wxKeyEvent character = keyDown(WXK_F5, 0, wxEVT_CHAR);
    EXPECT_EQ(run->filterKeyEvent(character), -1);
    EXPECT_TRUE(run->keySequences.empty());

    // Registering again under the name starts over.
    run->registerKeySequence({0, "F", {WXK_F5, WXK_F6}, 0});
    wxKeyEvent f5 = keyDown(WXK_F5, 0);
    // This takes the sequence one key forward; registering it again must drop that progress, or
    // the F6 below would complete it.
    run->filterKeyEvent(f5);
    run->registerKeySequence({0, "F", {WXK_F5, WXK_F6}, 0});
    wxKeyEvent f6 = keyDown(WXK_F6, 0);
    EXPECT_EQ(run->filterKeyEvent(f6), -1);

    run->unregisterKeySequence("F");
    // Removing a name that is not registered must do no harm.
    run->unregisterKeySequence("never registered");
    wxKeyEvent again = keyDown(WXK_F5, 0);
    EXPECT_EQ(run->filterKeyEvent(again), -1);
    EXPECT_TRUE(run->keySequences.empty());
}

} // namespace

namespace
{

// The program feeds every event to the detector from its event filter.
class KeyFilter : public wxEventFilter
{
public:
    // Keeps a reference only, so the controller must outlive the filter.
    explicit KeyFilter(Application::GUIController& controller) : FController(controller) {}
    int FilterEvent(wxEvent& event) override { return FController.filterKeyEvent(event); }

private:
    Application::GUIController& FController;
};

TEST(GUIControllerKeys, SimulatedKeysThroughTheEventFilter)
{
    GUIControllerSandbox run(guiContent());
    run->registerKeySequence({wxMOD_CONTROL, "AB", {'A', 'B'}, 0});
    auto* frame = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(200, 200), wxSize(200, 100));
    auto* text = new wxTextCtrl(frame, wxID_ANY, "");
    frame->Show();
    TestSupport::runEventLoopFor(150);
    KeyFilter filter(*run);
    // wx keeps just the pointer, so the filter has to be removed before it goes out of scope.
    wxEvtHandler::AddFilter(&filter);
    wxUIActionSimulator simulator;
    // Without a window manager the keyboard follows the pointer.
    const wxRect rect = text->GetScreenRect();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    text->SetFocus();
    TestSupport::runEventLoopFor(100);
    simulator.Char('a', wxMOD_CONTROL);
    simulator.Char('x', wxMOD_CONTROL);
    simulator.Char('b', wxMOD_CONTROL);
    // Simulated keys arrive through the display server, so their result is waited for; the limit
    // only ends a run in which they never come.
    TestSupport::runEventLoopUntil([&] { return !run->keySequences.empty(); }, 30000);
    wxEvtHandler::RemoveFilter(&filter);
    EXPECT_EQ(run->keySequences, std::vector<std::string>{"AB"});
    frame->Destroy();
    TestSupport::runEventLoopFor(50);
}

} // namespace
