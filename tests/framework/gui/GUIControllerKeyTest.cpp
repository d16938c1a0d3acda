#include "tests/support/gui/GUIControllerRun.h"

#include <gtest/gtest.h>

#include <wx/event.h>

namespace
{

using FrameworkTest::GUIControllerRun;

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
        GUIControllerRun run;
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
    GUIControllerRun run;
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
    GUIControllerRun run;
    run->registerKeySequence({0, "F", {WXK_F5}, 0});
    wxKeyEvent up = keyDown(WXK_F5, 0, wxEVT_KEY_UP);
    EXPECT_EQ(run->filterKeyEvent(up), -1);
    wxKeyEvent character = keyDown(WXK_F5, 0, wxEVT_CHAR);
    EXPECT_EQ(run->filterKeyEvent(character), -1);
    EXPECT_TRUE(run->keySequences.empty());

    // Registering again under the name starts over.
    run->registerKeySequence({0, "F", {WXK_F5, WXK_F6}, 0});
    wxKeyEvent f5 = keyDown(WXK_F5, 0);
    run->filterKeyEvent(f5);
    run->registerKeySequence({0, "F", {WXK_F5, WXK_F6}, 0});
    wxKeyEvent f6 = keyDown(WXK_F6, 0);
    EXPECT_EQ(run->filterKeyEvent(f6), -1);

    run->unregisterKeySequence("F");
    run->unregisterKeySequence("never registered");
    wxKeyEvent again = keyDown(WXK_F5, 0);
    EXPECT_EQ(run->filterKeyEvent(again), -1);
    EXPECT_TRUE(run->keySequences.empty());
}

} // namespace
