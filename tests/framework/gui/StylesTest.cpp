/*
 * Checks how the values below UI/Styles reach wx controls. A test builds its content from pairs of
 * path and value, starts a GUIControllerSandbox with it, applies a style to a new control and
 * reads the control's properties back, or asks for a font or colour directly. Most font tests use
 * faces installed on the machine and need up to three of them. The gradient and the indicator are
 * also drawn into a bitmap. The last test runs in a child process with a font configuration of its
 * own.
 */
#include "framework/WXGradientPanel.h"
#include "framework/wx/CirclePanel.h"
#include "framework/wx/StateIndicator.h"
#include "tests/support/gui/RecordingGUIController.h"
#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace
{

using FrameworkTest::GUIControllerSandbox;
using FrameworkTest::guiContent;
using TestSupport::OEMSetting;

// The path is a prefix, so the same five values can describe a style's Font as well as a grid's
// HeaderFont.
std::vector<OEMSetting> fontAt(const std::string& path, const std::string& face, int32_t size, bool bold = false)
{
    return {{path + "/Name", OEMPayload(face)},
            {path + "/Size", OEMPayload(size)},
            {path + "/Bold", OEMPayload(bold)},
            {path + "/Italics", OEMPayload(false)},
            {path + "/Underline", OEMPayload(false)}};
}

// Lets a test mix the lists of fontAt with settings written in place. The parts are taken by
// value, so their settings can be moved out, and their order is kept.
std::vector<OEMSetting> joined(std::vector<std::vector<OEMSetting>> parts)
{
    std::vector<OEMSetting> all;
    for (auto& part : parts)
        for (auto& setting : part)
            all.push_back(std::move(setting));
    return all;
}

OEMSetting png(const std::string& path, const wxColour& colour)
{
    const std::vector<uint8_t> bytes =
        TestSupport::encodeImage(TestSupport::solidImage(16, 16, colour), wxBITMAP_TYPE_PNG);
    // The length goes along because PNG data contains zero bytes and cannot be treated as a C
    // string.
    return {path, OEMPayload(bytes.data(), bytes.size())};
}

wxArrayString installedFaces()
{
    wxArrayString faces = wxFontEnumerator::GetFacenames();
    // Sorting makes an index stand for the same face on each run, as the enumerator promises no
    // order.
    faces.Sort();
    return faces;
}

class Styles : public ::testing::Test
{
protected:
    void TearDown() override { FFrame->Destroy(); }
    // Parent of the controls the tests create with plain new; wx deletes them together with the
    // frame.
    wxFrame* FFrame = new wxFrame(nullptr, wxID_ANY, "styles", wxPoint(10, 10), wxSize(400, 300));
};

TEST_F(Styles, FontColoursAndFixedWidth)
{
    const wxArrayString faces = installedFaces();
    ASSERT_FALSE(faces.empty());
    GUIControllerSandbox run(guiContent(joined({fontAt("UI/Styles/Main/Font", faces[0].utf8_string(), 13, true),
                                                {{"UI/Styles/Main/BackgroundColor", OEMPayload(int32_t(0x00302010))},
                                                 {"UI/Styles/Main/TextColor", OEMPayload(int32_t(0x7F0000FF))},
                                                 {"UI/Styles/Main/FixedWidth", OEMPayload(int32_t(200))}}})));
    auto* label = new wxStaticText(FFrame, wxID_ANY, "label", wxPoint(0, 0), wxSize(120, 30));
    run->applyStyle(label, "Main");
    EXPECT_EQ(label->GetFont().GetFaceName(), faces[0]);
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    // Colours are packed with red in the low byte: 0x00302010 gives red 0x10, green 0x20 and blue
    // 0x30.
    EXPECT_EQ(label->GetBackgroundColour(), wxColour(0x10, 0x20, 0x30));
    EXPECT_EQ(label->GetForegroundColour(), wxColour(255, 0, 0, 255)) << "high byte ignored, alpha 255";
    // FixedWidth replaces the 120 and leaves the height of 30 alone. The equal minimum and maximum
    // width keep a sizer from changing it, while -1 leaves the height free.
    EXPECT_EQ(label->GetSize(), wxSize(200, 30));
    EXPECT_EQ(label->GetMinSize(), wxSize(200, -1));
    EXPECT_EQ(label->GetMaxSize(), wxSize(200, -1));
}

TEST_F(Styles, WrongTypedColourIsWhiteAndEmptyStyleKeepsTheFont)
{
    // The Odd style holds text where an integer is expected. The Dummy value makes the Empty group
    // exist, so that case is a style without a font, not a missing style.
    GUIControllerSandbox run(
        guiContent({{"UI/Styles/Odd/TextColor", OEMPayload("red")}, {"UI/Styles/Empty/Dummy", OEMPayload(true)}}));
    auto* label = new wxStaticText(FFrame, wxID_ANY, "label");
    const wxFont before = label->GetFont();
    run->applyStyle(label, "Odd");
    EXPECT_EQ(label->GetForegroundColour(), *wxWHITE);
    run->applyStyle(label, "Empty");
    EXPECT_EQ(label->GetFont(), before);
    EXPECT_EQ(run->getStyleTextColour("Odd"), *wxWHITE);
}

TEST_F(Styles, MissingStyleOrValueLogsOnceAndChangesNothing)
{
    GUIControllerSandbox run(guiContent({{"UI/Styles/Main/TextColor", OEMPayload(int32_t(0xFF))}}));
    auto* label = new wxStaticText(FFrame, wxID_ANY, "label");
    const wxColour before = label->GetForegroundColour();
    // The capture starts after the sandbox is up, so lines from its start are not counted.
    TestSupport::ScopedLogCapture log;
    for (int repeat = 0; repeat < 3; ++repeat)
        ASSERT_NO_THROW(run->applyStyle(label, "NoSuchStyle"));
    EXPECT_EQ(label->GetForegroundColour(), before);
    // A missing background colour reads as white. It is asked for twice because the single log
    // line expected below only means something after a repeat.
    EXPECT_EQ(run->getStyleBackgroundColour("Main"), *wxWHITE);
    EXPECT_EQ(run->getStyleBackgroundColour("Main"), *wxWHITE);
    EXPECT_EQ(run->getStyleFont("Main"), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    int styleLines = 0;
    int colourLines = 0;
    for (const auto& line : log.lines())
    {
        // The comparison adds 0 or 1, so these are counts of lines that mention the path, not of
        // mentions.
        styleLines += line.message.find("UI/Styles/NoSuchStyle") != std::string::npos;
        colourLines += line.message.find("UI/Styles/Main/BackgroundColor") != std::string::npos;
    }
    EXPECT_EQ(styleLines, 1);
    EXPECT_EQ(colourLines, 1);
}

TEST_F(Styles, ForcedFaceFallsThroughAnUnknownFace)
{
    const wxArrayString faces = installedFaces();
    ASSERT_GE(faces.size(), 2u) << "two font faces needed";
    // ForcedFontNameLinux is tried first, but no such face is installed, so ForcedFontName
    // decides. The style's own face is a different one, which shows that the forced face won.
    GUIControllerSandbox run(
        guiContent(joined({fontAt("UI/Styles/Main/Font", faces[0].utf8_string(), 12),
                           fontAt("UI/Styles/Grid/HeaderFont", faces[0].utf8_string(), 12),
                           {{"UI/Styles/ForcedFontNameLinux", OEMPayload("No Such Face \xC3\xA9\xE2\x82\xAC")},
                            {"UI/Styles/ForcedFontName", OEMPayload(faces[1].utf8_string())}}})));
    EXPECT_EQ(run->getStyleFont("Main").GetFaceName(), faces[1]);
    auto* grid = new wxGrid(FFrame, wxID_ANY);
    grid->CreateGrid(2, 2);
    // The same forced names are in effect here, but they do not apply to the header font.
    run->applyStyle(grid, "Grid");
    EXPECT_EQ(grid->GetLabelFont().GetFaceName(), faces[0]) << "the header font keeps its face";
}

TEST_F(Styles, TranslationFacesComeBeforeTheOEMData)
{
    const wxArrayString faces = installedFaces();
    ASSERT_GE(faces.size(), 3u) << "three font faces needed";
    // Three different faces tell the sources apart: 0 is the style's own, 1 comes from the
    // translation and 2 from the OEM data. The translation's first name is unknown, yet its second
    // still wins over the installed face that the OEM data forces. Both translated names are
    // therefore tried before any OEM name.
    GUIControllerSandbox run(
        guiContent(joined({fontAt("UI/Styles/Main/Font", faces[0].utf8_string(), 12),
                           {{"UI/Styles/ForcedFontNameLinux", OEMPayload(faces[2].utf8_string())}}})));
    FrameworkTest::setEnglishStrings(*run, "<String ID='ForcedFontNameLinux' Value='No Such Face'/>"
                                           "<String ID='ForcedFontName' Value='" +
                                               faces[1].utf8_string() + "'/>");
    EXPECT_EQ(run->getStyleFont("Main").GetFaceName(), faces[1]);
    auto* label = new wxStaticText(FFrame, wxID_ANY, "label");
    run->applyStyle(label, "Main");
    EXPECT_EQ(label->GetFont().GetFaceName(), faces[1]);
}

TEST_F(Styles, NoForcedFaceKeepsTheGroupsFace)
{
    const wxArrayString faces = installedFaces();
    ASSERT_FALSE(faces.empty());
    // The forced name is an integer and so names no face. It is passed over, and the style's own
    // face stays.
    GUIControllerSandbox run(guiContent(joined({fontAt("UI/Styles/Main/Font", faces.Last().utf8_string(), 12),
                                                {{"UI/Styles/ForcedFontName", OEMPayload(int32_t(5))}}})));
    const wxFont font = run->getStyleFont("Main");
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(font.GetFaceName(), faces.Last());
}

TEST_F(Styles, GridTakesItsOwnStyledFontAndBackground)
{
    // The group deliberately has no font entries. The header font must then stay as it was, and
    // the cells must use the font of the grid window itself.
    GUIControllerSandbox run(guiContent({{"UI/Styles/Grid/BackgroundColor", OEMPayload(int32_t(0x00EEDDCC))},
                                         {"UI/Styles/Grid/HeaderTextColor", OEMPayload(int32_t(0x000000FF))},
                                         {"UI/Styles/Grid/GridLineColor", OEMPayload(int32_t(0x0000FF00))},
                                         {"UI/Styles/Grid/TextColor", OEMPayload(int32_t(0x00FF0000))},
                                         {"UI/Styles/Grid/CellHeight", OEMPayload(int32_t(31))},
                                         {"UI/Styles/Grid/HeaderHeight", OEMPayload(int32_t(27))}}));
    auto* grid = new wxGrid(FFrame, wxID_ANY);
    grid->CreateGrid(3, 2);
    const wxFont labelFont = grid->GetLabelFont();
    run->applyStyle(grid, "Grid");
    EXPECT_EQ(grid->GetLabelFont(), labelFont);
    EXPECT_EQ(grid->GetLabelTextColour(), wxColour(255, 0, 0));
    EXPECT_EQ(grid->GetGridLineColour(), wxColour(0, 255, 0));
    EXPECT_EQ(grid->GetDefaultCellTextColour(), wxColour(0, 0, 255));
    EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), wxColour(0xCC, 0xDD, 0xEE));
    EXPECT_EQ(grid->GetDefaultCellFont(), grid->GetFont());
    // Row 2 is the last of the three rows created before the style was applied, so CellHeight has
    // to reach rows that already exist.
    EXPECT_EQ(grid->GetRowSize(2), 31);
    EXPECT_EQ(grid->GetColLabelSize(), 27);
}

TEST_F(Styles, ButtonsWithAndWithoutBitmap)
{
    GUIControllerSandbox run(guiContent({{"UI/Styles/Button/BitmapMargin", OEMPayload(int32_t(7))},
                                         {"UI/Styles/Button/FixedHeight", OEMPayload(int32_t(40))}}));
    auto* plain = new wxButton(FFrame, wxID_ANY, "Plain");
    run->applyStyle(plain, "Button");
    EXPECT_FALSE(plain->GetBitmapLabel().IsOk());
    // The margin of 7 is for buttons with a bitmap. This one has none, so its margins stay zero,
    // while FixedHeight applies to both kinds.
    EXPECT_EQ(plain->GetBitmapMargins(), wxSize(0, 0));
    EXPECT_EQ(plain->GetSize().y, 40);

    auto* withBitmap = new wxBitmapButton(FFrame, wxID_ANY, wxBitmap(TestSupport::solidImage(16, 16, *wxRED)),
                                          wxDefaultPosition, wxDefaultSize, wxBU_NOTEXT);
    run->applyStyle(withBitmap, "Button");
    // wxGTK keeps no bitmap margins to read back; the lost wxBU_NOTEXT shows
    // that the bitmap step ran.
    EXPECT_FALSE(withBitmap->HasFlag(wxBU_NOTEXT));
    EXPECT_EQ(withBitmap->GetSize().y, 40);
}

TEST_F(Styles, GradientCircleAndIndicator)
{
    // The Gradient style leaves out GradientStyle to show the default of 1, and Across sets it to
    // 2. BorderThickness and RingThickness differ, so a mix-up of the two would be seen.
    GUIControllerSandbox run(guiContent({{"UI/Styles/Gradient/GradientStartColor", OEMPayload(int32_t(0x000000FF))},
                                         {"UI/Styles/Gradient/GradientEndColor", OEMPayload(int32_t(0x00FF0000))},
                                         {"UI/Styles/Across/GradientStartColor", OEMPayload(int32_t(0x000000FF))},
                                         {"UI/Styles/Across/GradientEndColor", OEMPayload(int32_t(0x00FF0000))},
                                         {"UI/Styles/Across/GradientStyle", OEMPayload(int32_t(2))},
                                         {"UI/Styles/Circle/RingColor", OEMPayload(int32_t(0x0000FF00))},
                                         {"UI/Styles/Circle/CircleColor", OEMPayload(int32_t(0x00FFFFFF))},
                                         {"UI/Styles/Circle/BorderThickness", OEMPayload(int32_t(3))},
                                         {"UI/Styles/Circle/RingThickness", OEMPayload(int32_t(9))},
                                         png("UI/Styles/Indicator/OnImage", *wxGREEN),
                                         png("UI/Styles/Indicator/OffImage", *wxRED)}));
    auto* gradient = new WXUtils::GradientPanel(FFrame, wxID_ANY, wxDefaultPosition, wxSize(50, 40));
    run->applyStyle(gradient, "Gradient");
    EXPECT_EQ(gradient->startColour(), wxColour(255, 0, 0));
    EXPECT_EQ(gradient->endColour(), wxColour(0, 0, 255));
    EXPECT_EQ(gradient->gradientStyle(), 1);
    {
        wxBitmap drawing(50, 40, 24);
        {
            // The inner scope ends the device context before the pixels are read, since a bitmap
            // should not be used elsewhere while it is selected into a wxMemoryDC.
            wxMemoryDC dc(drawing);
            gradient->draw(dc);
        }
        // A threshold is used because the first and last rows of a gradient need not have the pure
        // end colours.
        EXPECT_GT(TestSupport::pixelOf(drawing, 25, 0).Red(), 200) << "vertical: red on top";
        EXPECT_GT(TestSupport::pixelOf(drawing, 25, 39).Blue(), 200);
        // Both ends of one row have the same colour, so the gradient does not also run sideways.
        EXPECT_EQ(TestSupport::pixelOf(drawing, 0, 20), TestSupport::pixelOf(drawing, 49, 20));
    }
    run->applyStyle(gradient, "Across");
    EXPECT_EQ(gradient->gradientStyle(), 2);

    auto* circle = new WXUtils::CirclePanel(FFrame, wxID_ANY, wxDefaultPosition, wxSize(40, 40));
    run->applyStyle(circle, "Circle");
    EXPECT_EQ(circle->ringColour(), wxColour(0, 255, 0));
    EXPECT_EQ(circle->circleColour(), wxColour(255, 255, 255));
    EXPECT_EQ(circle->borderThickness(), 3);
    EXPECT_EQ(circle->ringThickness(), 9);

    auto* indicator = new WXUtils::StateIndicator(FFrame, wxID_ANY, "state", wxDefaultPosition, wxSize(60, 20));
    run->applyStyle(indicator, "Indicator");
    indicator->setState(true);
    wxBitmap shown(60, 20, 24);
    {
        wxMemoryDC dc(shown);
        // A new bitmap has undefined contents. White is a harmless background because its red and
        // blue are 255, while the search below wants both to be 0.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        indicator->draw(dc);
    }
    const wxImage image = shown.ConvertToImage();
    bool green = false;
    // The whole area is searched, so the test does not depend on where the indicator places its
    // image. The flag in both conditions ends the search at the first hit.
    for (int x = 0; x < 60 && !green; ++x)
        for (int y = 0; y < 20 && !green; ++y)
            green = image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 0;
    EXPECT_TRUE(green) << "the on image is drawn";
}

} // namespace

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <fstream>

namespace
{

// Written as escaped UTF-8 bytes, so the encoding of the source does not matter. The sequences are
// two and three bytes long, and reading them one byte at a time would give a longer, different
// name.
const char* const nonAsciiFace = "Schrift \xC3\x84\xC3\xB6\xC3\xBC \xE2\x82\xAC";
const char* const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Body of the child process. It reports by exit code, 0 for the right face and 2 for another, and
// prints the face to stderr, which the death test shows on failure. _exit leaves at once, without
// returning to the test or running static destructors.
void styleWithNonAsciiForcedFace()
{
    GUIControllerSandbox run(guiContent(joined(
        {fontAt("UI/Styles/Main/Font", "DejaVu Sans", 12), {{"UI/Styles/ForcedFontName", OEMPayload(nonAsciiFace)}}})));
    const wxString face = run->getStyleFont("Main").GetFaceName();
    fprintf(stderr, "face [%s]\n", face.utf8_str().data());
    _exit(face == wxString::FromUTF8(nonAsciiFace) ? 0 : 2);
}

// A face name beyond ASCII reaches wx as UTF-8. The child program sees one
// font only, which fontconfig renames when it scans it.
TEST(StylesDeathTest, NonAsciiForcedFace)
{
    ASSERT_TRUE(std::filesystem::exists(dejaVuSans)) << dejaVuSans << " is needed (fonts-dejavu-core)";
    // In this style the child starts the test program anew and runs this test again up to
    // EXPECT_EXIT. Its fontconfig therefore starts fresh and reads the file named below, whereas a
    // plain fork would inherit the font list the parent may already have loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestSupport::TempDir dir;
    std::filesystem::create_directory(dir.file("fonts"));
    std::filesystem::copy_file(dejaVuSans, dir.file("fonts/DejaVuSans.ttf"));
    // The configuration lists one folder with one font and has its own cache folder, so neither
    // the machine's fonts nor its cache can supply another face. The unnamed stream closes at the
    // end of the statement, before anything reads the file.
    std::ofstream(dir.file("fonts.conf"))
        << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << dir.file("fonts") << "</dir>\n  <cachedir>"
        << dir.file("cache") << "</cachedir>\n"
        << "  <match target=\"scan\">\n    <test name=\"family\"><string>DejaVu Sans</string></test>\n"
        << "    <edit name=\"family\" mode=\"assign\" binding=\"same\"><string>" << nonAsciiFace
        << "</string></edit>\n  </match>\n</fontconfig>\n";
    // Has to be set before the child function asks for a font, since fontconfig looks at the
    // variable when it loads its configuration.
    TestSupport::ScopedEnvironment config("FONTCONFIG_FILE", dir.file("fonts.conf").c_str());
    EXPECT_EXIT(styleWithNonAsciiForcedFace(), ::testing::ExitedWithCode(0), "");
}

} // namespace
