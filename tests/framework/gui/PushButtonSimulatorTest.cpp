/*
 * Moves a simulated pointer over a real, shown button and compares the controller's pressed flag
 * with the colour on the display. SetUp loads the three images, attaches the controller and shows
 * the frame. After that, each pointer action needs a run of the event loop, since the button
 * learns of it only through events handled there. A handler bound next to the controller counts
 * the clicks.
 */
#include "framework/WXPushButtonController.h"
#include "oem/Group.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <chrono>

namespace
{

using TestSupport::addPngValue;
using TestSupport::solidImage;

const wxColour redColour(255, 0, 0);
const wxColour blueColour(0, 0, 255);
const wxColour greenColour(0, 255, 0);

// A shown frame with one OEM-styled bitmap button, driven by the simulated
// pointer (the display is this test's alone: RESOURCE_LOCK).
class PushButtonSimulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFrame = new wxFrame(nullptr, wxID_ANY, "press", wxPoint(100, 100), wxSize(300, 200));
        FButton = new wxBitmapButton(FFrame, wxID_ANY, wxBitmap(solidImage(60, 40, *wxWHITE)), wxPoint(50, 50));
        OEM::Group group("Button");
        addPngValue(group, "Normal", solidImage(60, 40, redColour));
        addPngValue(group, "Hover", solidImage(60, 40, blueColour));
        addPngValue(group, "Pushing", solidImage(60, 40, greenColour));
        FController.loadStyle(group);
        FController.attach(FButton);
        // The count shows that the controller, which follows the same mouse events, still lets wx
        // produce the click.
        FButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++FClicks; });
        FFrame->Show();
        TestSupport::runEventLoopFor(200);
    }
    void TearDown() override
    {
        // The controller is a member and outlives this function, so it lets go of the button
        // before the frame is destroyed. Destroy only queues a top-level window for deletion, and
        // the loop run after it gives wx the time to delete it.
        FController.attach(nullptr);
        FFrame->Destroy();
        TestSupport::runEventLoopFor(50);
    }

    wxPoint centre() const
    {
        const wxRect rect = FButton->GetScreenRect();
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    void settle() { TestSupport::runEventLoopFor(150); }
    // The colour the display shows in the middle of the button.
    wxColour shownColour()
    {
        // The square starts two pixels up and left of the centre, so its pixel (2, 2) is the
        // centre itself: for a centre of (180, 170) it starts at (178, 168).
        const wxImage shot = TestSupport::screenshot(wxRect(centre() - wxPoint(2, 2), wxSize(5, 5)));
        // The invalid colour equals none of the three state colours, so a failed screenshot makes
        // shows() try again.
        if (!shot.IsOk())
            return wxNullColour;
        return wxColour(shot.GetRed(2, 2), shot.GetGreen(2, 2), shot.GetBlue(2, 2));
    }
    // Waits until the button is pressed or not and its face is on the display.
    // A screenshot takes longer than the loop's checks lie apart: one at each
    // check would keep the redraws, queued below the timers, from ever running.
    bool shows(bool pressed, const wxColour& colour)
    {
        using Clock = std::chrono::steady_clock;
        // Set a second back so that the first check may take its screenshot at once.
        Clock::time_point lastShot = Clock::now() - std::chrono::seconds(1);
        return TestSupport::runEventLoopUntil(
            [&] {
                if (FController.isPressed() != pressed || Clock::now() - lastShot < std::chrono::milliseconds(100))
                    return false;
                const bool shown = shownColour() == colour;
                // Read after the screenshot, so the pause of 100 ms starts at its end, however
                // long it took.
                lastShot = Clock::now();
                return shown;
            },
            30000);
    }

    wxFrame* FFrame = nullptr;
    wxBitmapButton* FButton = nullptr;
    WXUtils::WXPushButtonController FController;
    wxUIActionSimulator FSimulator;
    int FClicks = 0;
};

TEST_F(PushButtonSimulator, PressShowsPushingLeavingShowsNormalClickStillClicks)
{
    ASSERT_TRUE(TestSupport::canTakeScreenshots()) << "ImageMagick's import is needed (scripts/install-deps)";
    FSimulator.MouseMove(centre());
    settle();
    FSimulator.MouseDown();
    EXPECT_TRUE(shows(true, greenColour));
    EXPECT_TRUE(FController.isPressed());
    EXPECT_EQ(shownColour(), greenColour);

    // The pointer leaves with the mouse button still down. That ends the press, and red rather
    // than blue is expected because the pointer is no longer over the button.
    FSimulator.MouseMove(FButton->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
    EXPECT_TRUE(shows(false, redColour));
    EXPECT_FALSE(FController.isPressed());
    EXPECT_EQ(shownColour(), redColour);
    FSimulator.MouseUp();
    settle();
    EXPECT_FALSE(FController.isPressed());
    EXPECT_EQ(FClicks, 0) << "a release outside is no click";

    FSimulator.MouseMove(centre());
    settle();
    FSimulator.MouseClick();
    // Waits for more than zero clicks rather than exactly one, so a double count ends the wait and
    // fails in the next line.
    EXPECT_TRUE(TestSupport::runEventLoopUntil([&] { return FClicks > 0 && !FController.isPressed(); }, 30000));
    EXPECT_EQ(FClicks, 1);
    EXPECT_FALSE(FController.isPressed());
}

TEST_F(PushButtonSimulator, PressOnADisabledButtonChangesNothing)
{
    FButton->Disable();
    FSimulator.MouseMove(centre());
    settle();
    FSimulator.MouseClick();
    // Nothing is expected to happen, so there is no condition to wait for. The fixed pause gives
    // an unwanted press or click time to arrive.
    settle();
    EXPECT_FALSE(FController.isPressed());
    EXPECT_EQ(FClicks, 0);
}

} // namespace
