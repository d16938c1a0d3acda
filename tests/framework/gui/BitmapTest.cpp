/*
 * Tests how OEM values become wx bitmaps, animations, button states and image lists. Encoded
 * images must survive decoding, while text, numbers and broken bytes must give a result that is
 * not Ok. Two size limits are covered: one for a single picture, judged by its header, and one for
 * the pictures of the OEM data together, settled when the data loads. Captured log lines show when
 * a refusal is reported, and the memory peak shows that a refused picture was not decoded first.
 * The loader tests at the end need a frame to hold their controls.
 */
#include "framework/PictureHeader.h"
#include "framework/WXBitmap.h"
#include "oem/Group.h"
#include "oem/OEMRoot.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/RecordingGUIController.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <wx/imaglist.h>
#include <wx/statbmp.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>

#include <sys/resource.h>

#include <algorithm>

namespace
{

using TestSupport::encodeImage;
using TestSupport::pixelOf;
using TestSupport::solidImage;

// A value that stands outside the OEM tree. Payloads built from a pointer and a size are binary;
// those built from a string literal, as in the tests below, are text.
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
        // Without this, a failed encoding would look like a failure of the decoder.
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
    // Makes a single pixel transparent. The pixel at 4, 4 must stay opaque, which tells alpha kept
    // per pixel from one value applied to the whole bitmap.
    image.SetAlpha(0, 0, 0);
    const wxBitmap bitmap = WXUtils::bitmapFromOEMValue(binaryValue(encodeImage(image, wxBITMAP_TYPE_PNG)));
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(pixelOf(bitmap, 0, 0).Alpha(), 0);
    EXPECT_EQ(pixelOf(bitmap, 4, 4).Alpha(), 255);
}

TEST(BitmapFromOEMValue, NoImageGivesTheNullBitmap)
{
    std::vector<uint8_t> truncated = encodeImage(solidImage(64, 64, *wxGREEN), wxBITMAP_TYPE_PNG);
    // Still opens with the PNG signature, so it is recognised as a picture and fails for what is
    // missing, unlike the garbage bytes.
    truncated.resize(truncated.size() / 2);
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // Begins like a PNG file but is text: the kind of the value decides, not its content.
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

// The most memory the process ever held, in bytes.
uint64_t peakResident()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. The figure is a high-water mark that never falls, so a
    // difference of two readings shows only growth beyond the earlier peak.
    return uint64_t(usage.ru_maxrss) * 1024;
}

// The picture file with the size in its header set to another one (an SOF
// segment, a BMP info header): what a hostile file may claim.
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> bytes, uint16_t width, uint16_t height)
{
    // Starts after the two-byte start marker and looks for a baseline (C0) or progressive (C2)
    // frame header. Behind the marker come two length bytes and one for the precision, then height
    // before width, high byte first: 8000 is 0x1F40 and is stored as 1F 40. The bound keeps
    // bytes[at + 8] inside the data.
    for (size_t at = 2; at + 9 < bytes.size(); ++at)
        if (bytes[at] == 0xFF && (bytes[at + 1] == 0xC0 || bytes[at + 1] == 0xC2))
        {
            bytes[at + 5] = uint8_t(height >> 8), bytes[at + 6] = uint8_t(height);
            bytes[at + 7] = uint8_t(width >> 8), bytes[at + 8] = uint8_t(width);
            return bytes;
        }
    // No frame header found. The caller asserts that the bytes are not empty, so this cannot pass
    // as a refused picture.
    return {};
}

std::vector<uint8_t> withBmpSize(std::vector<uint8_t> bytes, int32_t width, int32_t height)
{
    // Width and height are at offsets 18 and 22, low byte first, so bytes needs at least 26
    // entries. The cast to unsigned gives a negative height its two's complement bytes: -8000 is
    // 0xFFFFE0C0 and is stored as C0 E0 FF FF.
    for (int i = 0; i < 4; ++i)
    {
        bytes[18 + i] = uint8_t(uint32_t(width) >> (8 * i));
        bytes[22 + i] = uint8_t(uint32_t(height) >> (8 * i));
    }
    return bytes;
}

// Pictures in the OEM data are decoded only when the size their header
// declares is sane: the handlers would allocate it before reading a pixel
// (20000 x 20000 pixels in a 400 KB file took the program to 2.4 GB).
// Refused pictures name their OEM path and size in one warning.
TEST(BitmapFromOEMValue, PicturesAboveTheSizeLimitAreRefusedFromTheirHeader)
{
    const wxImage small = solidImage(20, 10, *wxRED);
    // The cases probe two bounds: the area, which 4097 x 4096 passes by one column, and the side,
    // where 16384 is accepted and 16385 refused although the picture has few pixels. A negative
    // BMP height means rows stored from the top down; its size still counts, so -8000 is reported
    // as 8000.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged; // empty: decoded
    } cases[] = {
        {"HugePng", TestSupport::blackPng(20000, 20000), "a PNG picture of 20000 x 20000 pixels"},
        {"LargePng", TestSupport::blackPng(5000, 5000), "a PNG picture of 5000 x 5000 pixels"},
        {"OneAbovePixels", TestSupport::blackPng(4097, 4096), "4097 x 4096"},
        {"WideAtTheLimit", TestSupport::blackPng(16384, 1), ""},
        {"WideAboveTheLimit", TestSupport::blackPng(16385, 1), "16385 x 1"},
        {"HugeJpeg", withJpegSize(encodeImage(small, wxBITMAP_TYPE_JPEG), 8000, 8000),
         "a JPEG picture of 8000 x 8000 pixels"},
        {"HugeBmp", withBmpSize(encodeImage(small, wxBITMAP_TYPE_BMP), 8000, -8000),
         "a BMP picture of 8000 x 8000 pixels"},
        {"NoHeader", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, "the PNG picture's header gives no size"},
        {"Jpeg", encodeImage(small, wxBITMAP_TYPE_JPEG), ""},
        {"Bmp", encodeImage(small, wxBITMAP_TYPE_BMP), ""},
    };
    // The root's empty name gives the logged path its leading slash: /UI/Graphics/HugePng.
    OEM::Group root("");
    OEM::Group* graphics = root.addGroup("UI")->addGroup("Graphics");
    for (const auto& c : cases)
    {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const OEMValue* value = graphics->addValue(c.name, OEMPayload(c.bytes.data(), c.bytes.size()));
        TestSupport::ScopedLogCapture capture;
        const uint64_t peakBefore = peakResident();
        const wxBitmap bitmap = WXUtils::bitmapFromOEMValue(*value);
        const uint64_t grown = peakResident() - peakBefore;
        // An accepted picture must decode without a word in the log; the checks further down are
        // for refused ones.
        if (*c.logged == 0)
        {
            EXPECT_TRUE(bitmap.IsOk()) << c.name;
            EXPECT_TRUE(capture.lines().empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(bitmap.IsOk()) << c.name;
        // 32 MiB lies below what decoding the area cases would take: even 4097 x 4096 pixels at 3
        // bytes each come to about 50 million bytes.
        EXPECT_LT(grown, 32u << 20) << c.name;
        ASSERT_EQ(capture.lines().size(), 1u) << c.name;
        const std::string& line = capture.lines()[0].message;
        EXPECT_EQ(capture.lines()[0].level, Log::levWarning);
        // rfind with position 0 tests for a prefix, so the warning must begin with the value's
        // path.
        EXPECT_EQ(line.rfind("/UI/Graphics/" + std::string(c.name) + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    }

    // An animation's logical screen is held to the same limit.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    // The 13 bytes are a signature and a logical screen descriptor without a frame. Four FF bytes
    // give width and height as 65535 each.
    const OEMValue* animation = graphics->addValue("Animation", OEMPayload(gif.data(), gif.size()));
    TestSupport::ScopedLogCapture capture;
    EXPECT_FALSE(WXUtils::animationFromOEMValue(*animation).IsOk());
    EXPECT_TRUE(capture.contains("a GIF picture of 65535 x 65535 pixels")) << capture.lines().size();
}

OEMPayload pngPayload(const std::vector<uint8_t>& bytes)
{
    return OEMPayload(bytes.data(), bytes.size());
}

// Each picture within its own limit, but a hundred of them together took
// the program to gigabytes and a minute of decoding. The OEM data's pictures
// count in tree order by their headers when the data loads; those that no
// longer fit are named in one warning each then and are never decoded, from
// the tree or from a copy of it.
TEST(BitmapFromOEMValue, PicturesPastTheOEMTotalAreRefusedWhenTheDataLoads)
{
    using WXUtils::maxOEMPicturePixels;
    using WXUtils::maxPicturePixels;
    // Full pictures up to the total, the first one row short: 4096 pixels
    // stay free for small ones.
    std::vector<TestSupport::OEMSetting> oem = {
        {"UI/Graphics/OwnLimit", pngPayload(TestSupport::blackPng(5000, 5000))},
        {"UI/Graphics/License", OEMPayload("<html></html>")},
    };
    const std::vector<uint8_t> full = TestSupport::blackPng(4096, 4096);
    for (uint64_t i = 0; i < maxOEMPicturePixels / maxPicturePixels; ++i)
    {
        const std::string path = "UI/Graphics/Full" + std::to_string(i);
        oem.push_back({path, pngPayload(i == 0 ? TestSupport::blackPng(4096, 4095) : full)});
    }
    const std::vector<uint8_t> small = encodeImage(solidImage(16, 16, *wxRED), wxBITMAP_TYPE_PNG);
    // 4096 pixels are left at this point. Over needs 16777216 and is refused without using them
    // up; Small takes 256 and leaves 3840; Nested needs 10000 and is refused; AlsoSmall takes
    // another 256. A picture that does not fit therefore does not shut out smaller ones after it.
    oem.push_back({"UI/Graphics/Over", pngPayload(full)});
    oem.push_back({"UI/Graphics/Small", pngPayload(small)});
    oem.push_back({"UI/Graphics/Icons/Nested", pngPayload(TestSupport::blackPng(100, 100))});
    oem.push_back({"UI/Graphics/Icons/AlsoSmall", pngPayload(small)});

    // Must exist before the sandbox, because the warnings are logged while the sandbox loads the
    // data.
    TestSupport::ScopedLogCapture capture;
    FrameworkTest::GUIControllerSandbox run(FrameworkTest::guiContent(oem));
    const auto totalWarnings = [&capture] {
        std::vector<std::string> lines;
        for (const auto& line : capture.lines())
            if (line.message.find("past their total") != std::string::npos)
                lines.push_back(line.message);
        return lines;
    };
    const std::vector<std::string> warned = totalWarnings();
    // OwnLimit adds no third warning and takes no share of the total. If its 25 million pixels
    // counted, some of the full pictures would no longer fit and would be warned about too.
    EXPECT_EQ(warned.size(), 2u);
    for (const char* start : {"/UI/Graphics/Over: a PNG picture of 4096 x 4096 pixels",
                              "/UI/Graphics/Icons/Nested: a PNG picture of 100 x 100 pixels"})
        EXPECT_EQ(std::count_if(warned.begin(), warned.end(),
                                [start](const std::string& line) {
                                    return line.rfind(start, 0) == 0 &&
                                           line.find(std::to_string(maxOEMPicturePixels)) != std::string::npos;
                                }),
                  1)
            << start;

    const OEM::Group& root = *run->oem()->root();
    // Counted after loading, so that the comparison at the end sees only what the decoding calls
    // log.
    const size_t linesAtStart = capture.lines().size();
    const struct
    {
        const char* path;
        bool decoded;
    } cases[] = {
        {"UI/Graphics/Over", false},
        {"UI/Graphics/Icons/Nested", false},
        {"UI/Graphics/Small", true},
        {"UI/Graphics/Icons/AlsoSmall", true},
    };
    // A window may work on a copy of a group: the copy keeps to the total too.
    const OEM::Group copy(*root.findGroup("UI"));
    // Each picture is asked for twice, from the tree and from the copy, so an answer that changed
    // after the first call would show. The copy is the UI group itself, hence substr(3) drops
    // "UI/" from the path.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases)
            for (const OEMValue* value : {root.findValue(c.path), copy.findValue(std::string(c.path).substr(3))})
            {
                SCOPED_TRACE(c.path);
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(WXUtils::bitmapFromOEMValue(*value).IsOk(), c.decoded);
            }
    // The 16 calls above log nothing: refusals were already reported at loading and are not
    // repeated for each use.
    EXPECT_EQ(capture.lines().size(), linesAtStart);
}

// Gives each test a frame as parent for its controls. wx deletes child windows together with their
// parent, so the tests create controls with new and never delete them; Destroy in TearDown takes
// them along.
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
    // Starts out white, a colour the group does not hold, so a state that was never loaded cannot
    // be mistaken for the red default.
    auto* button = new wxBitmapButton(FFrame, wxID_ANY, wxBitmap(solidImage(12, 12, *wxWHITE)));
    WXUtils::loadButtonBitmaps(*button, group);
    EXPECT_EQ(pixelOf(button->GetBitmapLabel(), 3, 3), *wxRED);
    EXPECT_EQ(pixelOf(button->GetBitmapCurrent(), 3, 3), *wxBLUE);
    // The group has no picture for the pressed and focus states, so both must show Default.
    EXPECT_EQ(pixelOf(button->GetBitmapPressed(), 3, 3), *wxRED);
    EXPECT_EQ(pixelOf(button->GetBitmapFocus(), 3, 3), *wxRED);
}

TEST_F(BitmapLoaders, StaticBitmapAndImageList)
{
    OEM::Group group("Images");
    TestSupport::addPngValue(group, "Image", solidImage(16, 16, *wxGREEN));
    // A text value between two pictures: the image list must skip it and go on to Second, which
    // gives the count of 2 below.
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
