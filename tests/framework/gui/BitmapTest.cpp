#include "framework/WXBitmap.h"
#include "oem/Group.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <wx/imaglist.h>
#include <wx/statbmp.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>

namespace
{

using TestSupport::encodeImage;
using TestSupport::pixelOf;
using TestSupport::solidImage;

OEMValue binaryValue(const std::vector<uint8_t>& bytes)
{
    return OEMValue(nullptr, "Image", "", OEMPayload(bytes.data(), bytes.size()));
}

TEST(BitmapFromOEMValue, DecodesPngJpegAndBmp)
{
    const wxImage image = solidImage(20, 10, wxColour(200, 40, 40));
    for (const wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_BMP})
    {
        const std::vector<uint8_t> bytes = encodeImage(image, type);
        ASSERT_FALSE(bytes.empty());
        const wxBitmap bitmap = WXUtils::bitmapFromOEMValue(binaryValue(bytes));
        ASSERT_TRUE(bitmap.IsOk()) << type;
        EXPECT_EQ(bitmap.GetSize(), wxSize(20, 10));
        const wxColour pixel = pixelOf(bitmap, 5, 5);
        // JPEG is lossy: near is enough.
        EXPECT_NEAR(pixel.Red(), 200, 6) << type;
        EXPECT_NEAR(pixel.Green(), 40, 6) << type;
    }
}

TEST(BitmapFromOEMValue, KeepsAlpha)
{
    wxImage image = solidImage(8, 8, wxColour(0, 0, 255, 255), true);
    image.SetAlpha(0, 0, 0);
    const wxBitmap bitmap = WXUtils::bitmapFromOEMValue(binaryValue(encodeImage(image, wxBITMAP_TYPE_PNG)));
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(pixelOf(bitmap, 0, 0).Alpha(), 0);
    EXPECT_EQ(pixelOf(bitmap, 4, 4).Alpha(), 255);
}

TEST(BitmapFromOEMValue, NoImageGivesTheNullBitmap)
{
    std::vector<uint8_t> truncated = encodeImage(solidImage(64, 64, *wxGREEN), wxBITMAP_TYPE_PNG);
    truncated.resize(truncated.size() / 2);
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const OEMValue text(nullptr, "Image", "", OEMPayload("\x89PNG"));
    const OEMValue number(nullptr, "Image", "", OEMPayload(int32_t(7)));
    const OEMValue* values[] = {&text, &number};
    for (const OEMValue* value : values)
        EXPECT_FALSE(WXUtils::bitmapFromOEMValue(*value).IsOk());
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(), garbage, truncated})
        EXPECT_FALSE(WXUtils::bitmapFromOEMValue(binaryValue(bytes)).IsOk()) << bytes.size() << " bytes";
}

TEST(BitmapFromOEMValue, AnimationOfOtherValuesIsEmpty)
{
    const OEMValue text(nullptr, "Animation", "", OEMPayload("x"));
    EXPECT_FALSE(WXUtils::animationFromOEMValue(text).IsOk());
    EXPECT_FALSE(WXUtils::animationFromOEMValue(binaryValue({1, 2, 3})).IsOk());
}

class BitmapLoaders : public ::testing::Test
{
protected:
    void TearDown() override { FFrame->Destroy(); }
    wxFrame* FFrame = new wxFrame(nullptr, wxID_ANY, "loaders");
};

TEST_F(BitmapLoaders, ButtonStatesFallBackToDefault)
{
    OEM::Group group("Button");
    TestSupport::addPngValue(group, "Default", solidImage(12, 12, *wxRED));
    TestSupport::addPngValue(group, "Hover", solidImage(12, 12, *wxBLUE));
    auto* button = new wxBitmapButton(FFrame, wxID_ANY, wxBitmap(solidImage(12, 12, *wxWHITE)));
    WXUtils::loadButtonBitmaps(*button, group);
    EXPECT_EQ(pixelOf(button->GetBitmapLabel(), 3, 3), *wxRED);
    EXPECT_EQ(pixelOf(button->GetBitmapCurrent(), 3, 3), *wxBLUE);
    EXPECT_EQ(pixelOf(button->GetBitmapPressed(), 3, 3), *wxRED);
    EXPECT_EQ(pixelOf(button->GetBitmapFocus(), 3, 3), *wxRED);
}

TEST_F(BitmapLoaders, StaticBitmapAndImageList)
{
    OEM::Group group("Images");
    TestSupport::addPngValue(group, "Image", solidImage(16, 16, *wxGREEN));
    group.addValue("Broken", OEMPayload("text"));
    TestSupport::addPngValue(group, "Second", solidImage(16, 16, *wxRED));
    auto* control = new wxStaticBitmap(FFrame, wxID_ANY, wxNullBitmap);
    WXUtils::loadStaticBitmap(*control, group);
    EXPECT_EQ(pixelOf(control->GetBitmap(), 1, 1), *wxGREEN);

    wxImageList list(16, 16);
    EXPECT_EQ(WXUtils::loadImageList(list, group), 2);
    EXPECT_EQ(list.GetImageCount(), 2);
}

} // namespace
