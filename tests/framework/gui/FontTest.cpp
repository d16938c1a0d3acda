/*
 * Checks how fonts are made from an OEM group and how their point sizes follow GDK's font
 * resolution. Each test fills a group, sets the resolution through a scoped guard and reads the
 * properties of the resulting wxFont. The resolution belongs to the default screen and is shared
 * by the whole process, so the guard has to restore it before another test depends on it.
 */
#include "framework/WXFont.h"
#include "oem/Group.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <wx/fontenum.h>
#include <wx/settings.h>

namespace
{

// Sets GDK's font resolution for one test and puts the old one back.
class ScopedResolution
{
public:
    // The old value is read in the initialiser list, before the body overwrites it. FOld is read
    // through FScreen, so FScreen must stay declared first.
    explicit ScopedResolution(double dpi)
        : FScreen(gdk_screen_get_default()), FOld(gdk_screen_get_resolution(FScreen))
    {
        gdk_screen_set_resolution(FScreen, dpi);
    }
    ~ScopedResolution() { gdk_screen_set_resolution(FScreen, FOld); }

private:
    GdkScreen* FScreen;
    double FOld;
};

// Size comes in as a payload rather than a number, so that a caller can also pass a value of the
// wrong type.
std::unique_ptr<OEM::Group> fontGroup(const OEMPayload& size)
{
    auto group = std::make_unique<OEM::Group>("Font");
    group->addValue("Name", OEMPayload(""));
    group->addValue("Size", size);
    group->addValue("Bold", OEMPayload(false));
    group->addValue("Italics", OEMPayload(false));
    group->addValue("Underline", OEMPayload(false));
    return group;
}

TEST(FontSize, ScalesToKeepThePixelHeightOf96Dpi)
{
    struct Case
    {
        int size;
        double dpi;
        int expected;
    };
    // The size is multiplied by 96/dpi and the fraction is cut off: 9 at 120 gives 7.2 and so 7,
    // 10 at 144 gives 6.67 and so 6. Cut towards zero, -1 at 120 is -0.8 and becomes 0, while 12
    // at 72 grows to 16.
    const Case cases[] = {
        {10, 96.0, 10}, {9, 96.0, 9}, {10, 120.0, 8}, {9, 120.0, 7},
        {10, 144.0, 6}, {-1, 120.0, 0}, {-1, 96.0, -1}, {12, 72.0, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WXUtils::scaleFontSize(c.size, c.dpi), c.expected) << c.size << " at " << c.dpi;
}

TEST(FontSize, GdkResolutionIsReadOnEveryCall)
{
    // One group serves all three blocks, so a different point size can only come from the
    // resolution.
    const auto group = fontGroup(OEMPayload(int32_t(10)));
    {
        ScopedResolution dpi(96.0);
        EXPECT_EQ(WXUtils::screenFontResolution(), 96.0);
        EXPECT_EQ(WXUtils::createFont(*group).GetPointSize(), 10);
    }
    {
        ScopedResolution dpi(144.0);
        EXPECT_EQ(WXUtils::screenFontResolution(), 144.0);
        EXPECT_EQ(WXUtils::createFont(*group).GetPointSize(), 6);
    }
    {
        // GDK's "unset" is -1: the design resolution then applies.
        ScopedResolution dpi(-1.0);
        EXPECT_EQ(WXUtils::screenFontResolution(), 96.0);
        EXPECT_EQ(WXUtils::createFont(*group).GetPointSize(), 10);
    }
}

TEST(CreateFont, LinuxSizeKeyReplacesTheSize)
{
    ScopedResolution dpi(96.0);
    auto group = fontGroup(OEMPayload(int32_t(9)));
    // The Windows key is present but must leave the 9 alone; only the Linux key added afterwards
    // changes the result to 8.
    group->addValue("SizeWin", OEMPayload(int32_t(14)));
    EXPECT_EQ(WXUtils::createFont(*group).GetPointSize(), 9);
    group->addValue("SizeLin", OEMPayload(int32_t(8)));
    EXPECT_EQ(WXUtils::createFont(*group).GetPointSize(), 8);
}

TEST(CreateFont, SizeNotPositiveGivesTheDefaultSize)
{
    // A resolution other than 96 shows that the default size is used as it is: if it were scaled
    // too, the sizes would differ.
    ScopedResolution dpi(120.0);
    const int normal = wxNORMAL_FONT->GetPointSize();
    for (const OEMPayload& size : {OEMPayload("ten"), OEMPayload(int32_t(0)), OEMPayload(int32_t(-1)), OEMPayload(true)})
    {
        const wxFont font = WXUtils::createFont(*fontGroup(size));
        ASSERT_TRUE(font.IsOk());
        EXPECT_EQ(font.GetPointSize(), normal);
    }
}

TEST(CreateFont, StyleFlagsAndFace)
{
    ScopedResolution dpi(96.0);
    // The face is taken from the installed ones, because the font system may substitute another
    // for a name it does not have.
    wxArrayString faces = wxFontEnumerator::GetFacenames();
    ASSERT_FALSE(faces.empty()) << "no font faces installed";
    const wxString face = faces[0];

    auto group = std::make_unique<OEM::Group>("Font");
    group->addValue("Name", OEMPayload(face.utf8_string()));
    group->addValue("Size", OEMPayload(int32_t(11)));
    group->addValue("Bold", OEMPayload(true));
    group->addValue("Italics", OEMPayload(true));
    group->addValue("Underline", OEMPayload(true));
    const wxFont font = WXUtils::createFont(*group);
    EXPECT_EQ(font.GetFaceName(), face);
    EXPECT_EQ(font.GetPointSize(), 11);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(font.GetUnderlined());
}

TEST(CreateFont, WrongTypesAndMissingValuesReadAsFalseAndEmpty)
{
    ScopedResolution dpi(96.0);
    OEM::Group group("Font");
    group.addValue("Name", OEMPayload(int32_t(3)));
    group.addValue("Size", OEMPayload(int32_t(12)));
    group.addValue("Bold", OEMPayload("yes"));
    group.addValue("Italics", OEMPayload(int32_t(1)));
    // "Underline" is missing: reported, not thrown.
    wxFont font;
    ASSERT_NO_THROW(font = WXUtils::createFont(group));
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(font.GetPointSize(), 12);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_FALSE(font.GetUnderlined());
}

} // namespace
