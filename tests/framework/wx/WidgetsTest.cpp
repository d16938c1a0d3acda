/*
 * Tests two wx widgets, StateIndicator and CirclePanel, through their sizes, the pixels they draw
 * and their creation by class name. Widgets are made as children of a TestFrame, which takes them
 * down with it, except in the last test, where they have no parent. Drawing is mostly checked off
 * screen on single pixels of a bitmap, and once through real paint events. The tests skip
 * themselves when startWx() reports that no window can be made.
 */
#include "framework/wx/CirclePanel.h"
#include "framework/wx/StateIndicator.h"
#include "tests/framework/wx/WxStart.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <memory>

namespace
{

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would let
// the test body run on without a display.
#define SKIP_WITHOUT_DISPLAY()                                                                  \
    if (!FrameworkWxTest::startWx())                                                            \
    GTEST_SKIP() << "needs a display (scripts/test gives one through Xvfb)"

// A frame that is destroyed with the test.
struct TestFrame
{
    TestFrame() : frame(new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(300, 200))) {}
    // Destroy() instead of delete lets wx put off the deletion until pending events are done. The
    // frame's children go with it, so tests may create widgets with a plain new.
    ~TestFrame() { frame->Destroy(); }
    wxFrame* frame;
};

wxBitmap filled(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image, 24);
}

wxColour pixel(const wxBitmap& bitmap, int x, int y)
{
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(StateIndicator, BestSizes)
{
    SKIP_WITHOUT_DISPLAY();
    TestFrame frame;
    auto* bare = new WXUtils::StateIndicator(frame.frame, wxID_ANY);
    EXPECT_EQ(bare->GetBestSize(), wxSize(16, 16));
    auto* withBitmap = new WXUtils::StateIndicator(frame.frame, wxID_ANY);
    withBitmap->setOnBitmap(filled(20, 10, *wxRED));
    // For a bitmap of 20 by 10 the width becomes 20 + 4, while the height stays at the bare
    // indicator's 16.
    EXPECT_EQ(withBitmap->GetBestSize(), wxSize(24, 16));
    auto* labelled = new WXUtils::StateIndicator(frame.frame, wxID_ANY, "Ready");
    int textWidth = 0;
    int textHeight = 0;
    labelled->GetTextExtent("Ready", &textWidth, &textHeight);
    EXPECT_EQ(labelled->GetBestSize(), wxSize(16 + textWidth, std::max(16, textHeight)));
    EXPECT_EQ(labelled->GetWindowStyleFlag() & wxBORDER_MASK, long(wxBORDER_NONE));
}

TEST(StateIndicator, DrawsTheBitmapOfItsState)
{
    SKIP_WITHOUT_DISPLAY();
    TestFrame frame;
    auto* indicator = new WXUtils::StateIndicator(frame.frame, wxID_ANY, "", wxDefaultPosition, wxSize(40, 20));
    indicator->SetClientSize(40, 20);
    indicator->setOnBitmap(filled(20, 10, *wxRED));
    for (const bool state : {true, false})
    {
        SCOPED_TRACE(state);
        indicator->setState(state);
        EXPECT_EQ(indicator->getState(), state);
        wxBitmap target(40, 20, 24);
        {
            wxMemoryDC dc(target);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            indicator->draw(dc);
        }
        // No bitmap was set for the off state, so the white background shows there. Column 1 lies
        // left of the bitmap and stays white in both states.
        EXPECT_EQ(pixel(target, 7, 10), state ? *wxRED : *wxWHITE);
        EXPECT_EQ(pixel(target, 1, 10), *wxWHITE);
    }
}

TEST(CirclePanel, ColoursAtCentreRingAndCorner)
{
    SKIP_WITHOUT_DISPLAY();
    TestFrame frame;
    auto* panel = new WXUtils::CirclePanel(frame.frame, wxID_ANY);
    panel->SetClientSize(100, 100);
    panel->SetBackgroundColour(wxColour(0, 0, 255));
    const wxBitmap& drawing = panel->drawing();
    ASSERT_EQ(drawing.GetSize(), wxSize(100, 100));
    EXPECT_EQ(drawing.GetDepth(), 24);
    EXPECT_EQ(pixel(drawing, 50, 50), *wxBLACK);
    // Seen from the centre at (50, 50), x = 90 is 40 pixels away and on the ring, x = 97 is 47
    // away and on the border, and (1, 1) is about 69 away, outside the circle, where the panel's
    // background shows.
    EXPECT_EQ(pixel(drawing, 90, 50), wxColour(255, 0, 0)) << "the ring lies 35 to 45 pixels from the centre";
    EXPECT_EQ(pixel(drawing, 97, 50), *wxBLACK) << "the border outside the ring";
    EXPECT_EQ(pixel(drawing, 1, 1), wxColour(0, 0, 255));
}

TEST(CirclePanel, ChangesInOneTurnCostOneRedraw)
{
    SKIP_WITHOUT_DISPLAY();
    TestFrame frame;
    auto* panel = new WXUtils::CirclePanel(frame.frame, wxID_ANY);
    // Red and 10 are the values a new panel already has, so setting them must not queue a redraw.
    panel->setRingColour(wxColour(255, 0, 0));
    panel->setRingThickness(10);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(panel->redrawCount(), 0) << "unchanged values";
    panel->setRingColour(*wxGREEN);
    panel->setBorderThickness(2);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(panel->redrawCount(), 1);
    EXPECT_EQ(panel->ringColour(), *wxGREEN);
    EXPECT_EQ(panel->borderThickness(), 2);
}

TEST(CirclePanel, TheEraseHandlerDrawsOnScreen)
{
    SKIP_WITHOUT_DISPLAY();
    TestFrame frame;
    auto* panel = new WXUtils::CirclePanel(frame.frame, wxID_ANY, wxDefaultPosition, wxSize(80, 80));
    frame.frame->Show();
    // Painting depends on the window system, so the loop asks again up to 50 times, 10 ms apart,
    // and stops once a drawing is cached.
    for (int i = 0; i < 50 && !panel->hasCachedDrawing(); ++i)
    {
        panel->Refresh();
        panel->Update();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    EXPECT_TRUE(panel->hasCachedDrawing());
}

TEST(Widgets, MadeByClassName)
{
    SKIP_WITHOUT_DISPLAY();
    for (const char* name : {"WXUtils::StateIndicator", "WXUtils::CirclePanel"})
    {
        SCOPED_TRACE(name);
        // The object has no parent window that would delete it, so the unique_ptr owns it.
        std::unique_ptr<wxObject> object(wxCreateDynamicObject(name));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(wxString(object->GetClassInfo()->GetClassName()), wxString(name));
    }
}

} // namespace
