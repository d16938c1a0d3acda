/*
 * Checks which bitmap a wxBitmapButton holds for each of its states once a controller has both a
 * style group and the button. The tests fill an OEM::Group with one-colour PNGs, pass it to
 * loadStyle, attach the button and read each state back as the colour of one pixel. Mouse events
 * go directly to the button's handler, so the frame is not shown and no event loop is run. The
 * label tests look at the pixels of composedNormal instead.
 */
#include "framework/WXPushButtonController.h"
#include "oem/Group.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/frame.h>

#include <optional>

namespace
{

using TestSupport::addPngValue;
using TestSupport::pixelOf;
using TestSupport::solidImage;

const wxColour white(255, 255, 255);
const wxColour red(255, 0, 0);
const wxColour green(0, 255, 0);
const wxColour blue(0, 0, 255);
const wxColour yellow(255, 255, 0);
const wxColour grey(128, 128, 128);

// The colour the button shows in each state; none where the bitmap is
// invalid (wxGTK has no current-state bitmap until one is set).
struct StateColours
{
    // The order matters: the tests fill these members by position, so {red, blue, red, red, grey}
    // means a blue current and a grey disabled bitmap.
    std::optional<wxColour> normal, current, pressed, focus, disabled;
};

std::optional<wxColour> colourOf(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return std::nullopt;
    return pixelOf(bitmap, 2, 2);
}

// Gives a missing bitmap the text "none", so it can be compared like a colour and a failure reads
// as "#FF0000" against "none".
std::string describe(const std::optional<wxColour>& colour)
{
    return colour ? colour->GetAsString(wxC2S_HTML_SYNTAX).utf8_string() : std::string("none");
}

class PushButtonController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFrame = new wxFrame(nullptr, wxID_ANY, "buttons");
        FButton = new wxBitmapButton(FFrame, wxID_ANY, wxBitmap(solidImage(24, 24, white)));
    }
    void TearDown() override
    {
        // The controller goes while the button it is attached to still exists, and the frame then
        // takes its child buttons with it. A test that has already reset the controller does no
        // harm, since resetting an empty unique_ptr does nothing.
        FController.reset();
        FFrame->Destroy();
    }

    StateColours shown() const
    {
        return {colourOf(FButton->GetBitmapLabel()), colourOf(FButton->GetBitmapCurrent()),
                colourOf(FButton->GetBitmapPressed()), colourOf(FButton->GetBitmapFocus()),
                colourOf(FButton->GetBitmapDisabled())};
    }

    // Each state has its own EXPECT, so one wrong bitmap does not hide the others, and the message
    // names both the case and the state.
    void expectShown(const StateColours& expected, const std::string& what) const
    {
        const StateColours actual = shown();
        EXPECT_EQ(describe(actual.normal), describe(expected.normal)) << what << ": normal";
        EXPECT_EQ(describe(actual.current), describe(expected.current)) << what << ": current";
        EXPECT_EQ(describe(actual.pressed), describe(expected.pressed)) << what << ": pressed";
        EXPECT_EQ(describe(actual.focus), describe(expected.focus)) << what << ": focus";
        EXPECT_EQ(describe(actual.disabled), describe(expected.disabled)) << what << ": disabled";
    }

    void mouse(wxEventType type)
    {
        // ProcessEvent runs the handlers before it returns, so a test can check the outcome on its
        // next line. The event carries only its type and the button as its source.
        wxMouseEvent event(type);
        event.SetEventObject(FButton);
        FButton->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* FFrame = nullptr;
    wxBitmapButton* FButton = nullptr;
    // Held by pointer so that a test can replace or destroy the controller while the frame and the
    // button live on.
    std::unique_ptr<WXUtils::WXPushButtonController> FController =
        std::make_unique<WXUtils::WXPushButtonController>();
};

TEST_F(PushButtonController, StateBitmapsFromTheGroup)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, wxColour>> images;
        StateColours expected;
    };
    // Without a Hover image the current state takes Default, even where Normal has its own image:
    // yellow Default and red Normal give a yellow current state. Pressed and focus show the normal
    // image, and a Pushing image stays out of sight until a press. Without a Disabled image the
    // normal one appears only if it came from Default, as the press tests show with their missing
    // disabled bitmap.
    const Case cases[] = {
        {"Default and Hover", {{"Default", red}, {"Hover", blue}}, {red, blue, red, red, red}},
        {"Default only", {{"Default", red}}, {red, red, red, red, red}},
        {"all four",
         {{"Normal", red}, {"Hover", blue}, {"Pushing", green}, {"Disabled", grey}},
         {red, blue, red, red, grey}},
        {"own images over Default",
         {{"Default", yellow}, {"Normal", red}, {"Disabled", grey}},
         {red, yellow, red, red, grey}},
        {"no image keeps the button's bitmaps", {}, {white, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases)
    {
        // A new controller and a new button keep the bitmaps of one case out of the next. The old
        // controller is destroyed first, while its button is still a child of the frame.
        FController = std::make_unique<WXUtils::WXPushButtonController>();
        FButton = new wxBitmapButton(FFrame, wxID_ANY, wxBitmap(solidImage(24, 24, white)));
        OEM::Group group("Button");
        for (const auto& [name, colour] : c.images)
            addPngValue(group, name, solidImage(24, 24, colour));
        FController->loadStyle(group);
        FController->attach(FButton);
        expectShown(c.expected, c.what);
    }
}

TEST_F(PushButtonController, AttachAfterOrBeforeTheStyleGivesTheSame)
{
    OEM::Group group("Button");
    addPngValue(group, "Default", solidImage(24, 24, red));
    addPngValue(group, "Hover", solidImage(24, 24, blue));
    // Here loadStyle has to reach a button that is already attached. The first case of the table
    // above uses the same images in the other order and expects the same colours.
    FController->attach(FButton);
    FController->loadStyle(group);
    expectShown({red, blue, red, red, red}, "style after attach");
}

TEST_F(PushButtonController, PressShowsPushingUntilReleaseOrLeave)
{
    OEM::Group group("Button");
    addPngValue(group, "Normal", solidImage(24, 24, red));
    addPngValue(group, "Hover", solidImage(24, 24, blue));
    addPngValue(group, "Pushing", solidImage(24, 24, green));
    FController->loadStyle(group);
    FController->attach(FButton);

    mouse(wxEVT_LEFT_DOWN);
    EXPECT_TRUE(FController->isPressed());
    // A press puts the Pushing image into four states at once, so the button looks pressed
    // whichever of them wx draws. The disabled state stays unset because the group has neither
    // Disabled nor Default.
    expectShown({green, green, green, green, std::nullopt}, "pressed");
    mouse(wxEVT_LEFT_UP);
    EXPECT_FALSE(FController->isPressed());
    expectShown({red, blue, red, red, std::nullopt}, "released");

    mouse(wxEVT_LEFT_DOWN);
    mouse(wxEVT_LEAVE_WINDOW);
    expectShown({red, blue, red, red, std::nullopt}, "left the button");
    // The release outside finds nothing pressed.
    mouse(wxEVT_LEFT_UP);
    EXPECT_FALSE(FController->isPressed());
    expectShown({red, blue, red, red, std::nullopt}, "released outside");
}

TEST_F(PushButtonController, PressOnADisabledButtonChangesNothing)
{
    OEM::Group group("Button");
    addPngValue(group, "Normal", solidImage(24, 24, red));
    addPngValue(group, "Pushing", solidImage(24, 24, green));
    addPngValue(group, "Disabled", solidImage(24, 24, grey));
    FController->loadStyle(group);
    FController->attach(FButton);
    // Only the parent is disabled, yet the button's IsEnabled is false too, because wx takes the
    // parents into account. The press still arrives, as it is handed to the handler directly, and
    // has to be ignored there.
    FFrame->Disable();
    mouse(wxEVT_LEFT_DOWN);
    EXPECT_FALSE(FController->isPressed());
    expectShown({red, red, red, red, grey}, "disabled parent");
}

// With a pushing image but neither hover nor default, a release used to
// leave the pushing image as the hover look for good.
TEST_F(PushButtonController, ReleaseWithoutHoverImageRestoresTheCurrentState)
{
    OEM::Group group("Button");
    addPngValue(group, "Normal", solidImage(24, 24, red));
    addPngValue(group, "Pushing", solidImage(24, 24, green));
    FController->loadStyle(group);
    FController->attach(FButton);
    mouse(wxEVT_LEFT_DOWN);
    mouse(wxEVT_LEFT_UP);
    // With neither Hover nor Default the current state falls back on the Normal image, hence red
    // in second place.
    expectShown({red, red, red, red, std::nullopt}, "released");
}

TEST_F(PushButtonController, NewStyleRecomposesAtOnce)
{
    OEM::Group first("Button");
    addPngValue(first, "Default", solidImage(24, 24, red));
    OEM::Group second("Button");
    addPngValue(second, "Default", solidImage(24, 24, blue));
    addPngValue(second, "Disabled", solidImage(24, 24, grey));
    FController->setLabel("Go");
    FController->attach(FButton);
    FController->loadStyle(first);
    // A pixel near the corner is read because the label is painted around the middle.
    EXPECT_EQ(pixelOf(FController->composedNormal(), 1, 1), red);
    FController->loadStyle(second);
    EXPECT_EQ(pixelOf(FButton->GetBitmapLabel(), 1, 1), blue);
    // The first style has no Disabled image, so grey can only come from the second.
    EXPECT_EQ(pixelOf(FButton->GetBitmapDisabled(), 1, 1), grey);
}

TEST_F(PushButtonController, DetachLeavesTheBitmapsAndStopsFollowing)
{
    OEM::Group group("Button");
    addPngValue(group, "Normal", solidImage(24, 24, red));
    addPngValue(group, "Pushing", solidImage(24, 24, green));
    FController->loadStyle(group);
    FController->attach(FButton);
    // The controller is destroyed while attached. If its handlers were still bound, the press
    // below would call into a dead object or turn the button green.
    FController.reset();
    mouse(wxEVT_LEFT_DOWN);
    expectShown({red, red, red, red, std::nullopt}, "after the controller is gone");
}

// The horizontal extent of the pixels of a colour.
std::pair<int, int> inkColumns(const wxBitmap& bitmap, const wxColour& ink)
{
    const wxImage image = bitmap.ConvertToImage();
    // The start values form an inverted range. Without any matching pixel {width, -1} comes back,
    // so first < last fails. Only exact matches count, which leaves out the blended edges of
    // smoothed letters.
    int first = image.GetWidth();
    int last = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == ink.Red() && image.GetGreen(x, y) == ink.Green() &&
                image.GetBlue(x, y) == ink.Blue())
            {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(PushButtonController, LabelIsCentredOnHalfTheNormalImage)
{
    OEM::Group group("Button");
    // An odd width has a true middle column: columns 0 to 100 are centred on 50.
    addPngValue(group, "Normal", solidImage(101, 30, white));
    FController->setLabel("HHHH");
    FController->loadStyle(group);
    FController->attach(FButton);
    const wxBitmap byDefault = FController->composedNormal();

    const auto [first, last] = inkColumns(byDefault, wxColour(0, 0, 0));
    ASSERT_LT(first, last) << "no label painted";
    // The tolerance allows for uneven space beside the letters: ink from 35 to 66 gives 50.5,
    // which passes.
    EXPECT_NEAR((first + last) / 2.0, 50.0, 1.5);

    // The integer halves of 101 and 30 are 50 and 15, so spelling them out must paint the same
    // picture as leaving them out. The comparison below covers three bytes per pixel, the colours
    // without alpha.
    group.addValue("TextCenterX", OEMPayload(int32_t(50)));
    group.addValue("TextCenterY", OEMPayload(int32_t(15)));
    FController->loadStyle(group);
    const wxImage a = byDefault.ConvertToImage();
    const wxImage b = FController->composedNormal().ConvertToImage();
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3));
}

TEST_F(PushButtonController, LabelKeepsTheImageTransparency)
{
    wxImage image = solidImage(60, 24, wxColour(255, 255, 255, 255), true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            image.SetAlpha(x, y, 0);
            // The second clear square is the first one turned to the opposite corner: (0, 0)
            // becomes (59, 23). The single half-clear pixel at (30, 2) has no counterpart, so a
            // flipped alpha channel would be noticed.
            image.SetAlpha(59 - x, 23 - y, 0);
        }
    image.SetAlpha(30, 2, 128);
    OEM::Group group("Button");
    addPngValue(group, "Default", image);
    group.addValue("NormalTextColor", OEMPayload(int32_t(0x000000FF)));
    FController->setLabel("MMMMMMMMMMMM");
    FController->loadStyle(group);
    FController->attach(FButton);

    const wxImage composed = FController->composedNormal().ConvertToImage();
    ASSERT_TRUE(composed.HasAlpha());
    // ASSERT stops at the first wrong pixel instead of reporting up to 1440 of them.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(composed.GetAlpha(x, y), image.GetAlpha(x, y)) << x << "," << y;
    const auto [first, last] = inkColumns(FController->composedNormal(), red);
    EXPECT_LT(first, last) << "the label colour 0x000000FF is red";
}

} // namespace
