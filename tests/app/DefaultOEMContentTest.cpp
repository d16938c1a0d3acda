// What the windows read from the shipped OEM data: every path with its type
// and default, the styles and fonts, the pictures at their sizes and in their
// places, and colours readable on any theme.

#include "oem/Group.h"
#include "oem/OEMValue.h"
#include "tests/app/DefaultOEMData.h"
#include "tests/support/ChildRun.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace
{

using AppTest::builtOEM;

// The built OEM data's root group. Paths in this test are relative to it and carry no leading
// name, as in "Settings/License".
const OEM::Group& root()
{
    return *builtOEM().root();
}

// Looks a path up from the root. The callers that assert on the result take null to mean that the
// path is missing.
const OEMValue* find(const std::string& path)
{
    return root().findValue(path);
}

using Expected = std::variant<bool, int32_t, std::string>;

// The content table of the data: path and default, the type following from it.
const std::vector<std::pair<std::string, Expected>> expectedValues = {
    {"Settings/RegistryPath", std::string("HKEY_CURRENT_USER\\Software\\KIVAPX\\Settings")},
    {"Settings/TranslationPath", std::string("lng")},
    {"Settings/Translation/LanguagePreference", std::string("user,system,en,any")},
    {"Settings/Translation/EnableDefinitions", false},
    {"Settings/Translation/EnableSampling", false},
    {"Settings/Translation/SamplesPerString", 25},
    {"Settings/AppDataPath", std::string("kivapx")},
    {"Settings/DebugLogDefault", false},
    {"Settings/DefaultDebugLogFileName", std::string("kivapx-debug.log")},
    {"DefaultConfig/ShowPhysicalDevices", 1},
    {"DefaultConfig/ShowLogicalDevices", 1},
    {"Settings/SingleInstanceID", std::string("KIVAPX")},
    {"UI/Config/Splash/Enabled", true},
    {"UI/Config/Splash/AutoClose", true},
    {"UI/Config/Splash/DisplayTime", 2},
    {"Settings/OperationDefaults/BenchmarkStartPositionPercent", 0},
    {"Settings/OperationDefaults/BenchmarkMaxMB", 1024},
    {"Settings/OperationDefaults/BenchmarkMaxSeconds", 30},
    {"Settings/OperationDefaults/BlocksPerOperation", 128},
    {"UI/Config/MainWindow/MinWindowWidth", 960},
    {"UI/Config/MainWindow/MinWindowHeight", 640},
    {"UI/Config/MainWindow/MinSplitterPaneSize", 240},
    {"UI/Config/MainWindow/DefaultSplitterPosition", 520},
    {"UI/Config/ButtonBar/ButtonLabelWidth", 92},
    {"UI/Config/ButtonBar/ButtonAreaHeight", 84},
    {"UI/Config/DeviceList/ItemHeight", 56},
    {"UI/Config/DeviceList/IconWidth", 56},
    {"UI/Config/DeviceList/LineCount", 3},
    {"UI/Config/DeviceList/VerticalTextBorder", 4},
    {"UI/Config/DeviceList/HorizontalTextBorder", 6},
    {"UI/Config/OperationList/ItemHeight", 52},
    {"UI/Config/OperationList/IconWidth", 48},
    {"UI/Config/OperationList/VerticalSpace", 4},
    {"UI/Config/OperationList/HorizontalSpace", 6},
    {"UI/Config/ReportWindow/ButtonLabelWidth", 92},
    {"UI/Config/ReportSelectionList/ItemHeight", 44},
    {"UI/Config/ReportSelectionList/IconWidth", 20},
    {"UI/Config/ReportSelectionList/VerticalSpace", 4},
    {"UI/Config/ReportSelectionList/HorizontalSpace", 6},
};

// Checks each row of expectedValues for presence, type and value, then tests a few of the values
// against the limits of their users. Those later lookups are dereferenced directly because the
// loop has already ended the test if one of their rows is missing.
TEST(DefaultOEMContent, EveryValueHasItsTypeAndDefault)
{
    for (const auto& [path, expected] : expectedValues)
    {
        SCOPED_TRACE(path);
        const OEMValue* value = find(path);
        // An ASSERT, because it leaves the test at once and the lines below dereference the
        // pointer.
        ASSERT_NE(value, nullptr);
        // The alternative held by the variant picks the expected type: 25 holds an int32_t and
        // demands Int32, while false demands Bool. The strings in the table are wrapped in
        // std::string because a bare literal can turn into a bool under the older C++17 conversion
        // rules.
        if (std::holds_alternative<bool>(expected))
        {
            ASSERT_EQ(value->valueType(), OEMValueType::Bool);
            EXPECT_EQ(value->getBool(), std::get<bool>(expected));
        }
        else if (std::holds_alternative<int32_t>(expected))
        {
            ASSERT_EQ(value->valueType(), OEMValueType::Int32);
            EXPECT_EQ(value->getInt32(), std::get<int32_t>(expected));
        }
        else
        {
            ASSERT_EQ(value->valueType(), OEMValueType::String);
            EXPECT_EQ(value->getString(), std::get<std::string>(expected));
        }
    }
    // The store saves only below a key path with two "\" after the hive's name.
    const std::string registry = find("Settings/RegistryPath")->getString();
    // Cuts off the hive: "HKEY_CURRENT_USER\Software\KIVAPX\Settings" leaves
    // "Software\KIVAPX\Settings", which has just the two backslashes needed. Without any
    // backslash, npos + 1 wraps to 0, the whole string is kept and the count of 0 fails below.
    const std::string keyPath = registry.substr(registry.find('\\') + 1);
    EXPECT_GE(std::count(keyPath.begin(), keyPath.end(), '\\'), 2);
    // The benchmark defaults lie in the page's ranges.
    const int32_t blocks = find("Settings/OperationDefaults/BlocksPerOperation")->getInt32();
    // Also demands a power of two: 128 & 127 is 0, while 96 & 95 is 64. The lower bound has to be
    // there as well, since 0 & -1 is 0 and would pass the bit test.
    EXPECT_TRUE(blocks >= 1 && blocks <= 1024 && (blocks & (blocks - 1)) == 0);
    EXPECT_LE(find("Settings/OperationDefaults/BenchmarkStartPositionPercent")->getInt32(), 99);
    EXPECT_LE(find("Settings/OperationDefaults/BenchmarkMaxMB")->getInt32(), 5000);
    EXPECT_LE(find("Settings/OperationDefaults/BenchmarkMaxSeconds")->getInt32(), 120);
}

// The unwanted kinds must be present with the value false; leaving them out of the data fails the
// test too.
TEST(DefaultOEMContent, AllTwelveDeviceKindsAreThereAndWhatIsLeftOutOnPurposeIsNot)
{
    for (const char* side : {"Physical", "Logical"})
        for (const auto& [kind, included] : std::vector<std::pair<std::string, bool>>{
                 {"FixedDisk", true}, {"RemovableDisk", true}, {"CDDVD", true}, {"Other", true},
                 {"Unknown", false}, {"Floppy", false}})
        {
            // Two sides times six kinds give twelve paths, for example
            // "Settings/Devices/IncludePhysicalCDDVD".
            const std::string path = std::string("Settings/Devices/Include") + side + kind;
            const OEMValue* value = find(path);
            ASSERT_NE(value, nullptr) << path;
            EXPECT_EQ(value->valueType(), OEMValueType::Bool) << path;
            EXPECT_EQ(value->getBool(), included) << path;
        }
    // With the twelve different names found above, a count of 12 leaves no room for a further
    // value in this group.
    EXPECT_EQ(root().group("Settings/Devices")->valueCount(), 12);

    EXPECT_TRUE(root().name().empty()) << "a named root would hide every device picture from the report";
    for (const char* absent : {"DefaultConfig/ImagePath", "UI/Styles/ForcedFontName", "UI/Styles/ForcedFontNameLinux"})
        EXPECT_FALSE(root().hasValue(absent)) << absent;
    EXPECT_FALSE(root().hasGroup("DefaultConfig/Windows"));
}

// Style name, its keys (F for the font group) and the font's size and weight.
struct StyleKeys
{
    const char* name;
    // The names of values and of subgroups share this one set, so "Font" stands beside the colour
    // keys although it is a group.
    std::set<std::string> keys;
    // Size and weight are compared just for styles that have a Font group; a row without them
    // expects 9 and not bold.
    int32_t fontSize = 9;
    bool bold = false;
};

// The complete list of styles: a style added to the data needs a row here or the group count
// differs. The contrast test reads the same table to find the styles that have a text colour.
const std::vector<StyleKeys> styles = {
    {"Main", {"BackgroundColor", "TextColor", "Font"}},
    {"TopButtons", {"BackgroundColor", "TextColor"}},
    {"TextButton", {"Font"}},
    {"ButtonLabel", {"TextColor", "Font"}},
    {"Splitter", {"BackgroundColor"}},
    {"DeviceInfoLabel", {"TextColor", "Font"}},
    {"Wizard", {"BackgroundColor", "TextColor"}},
    {"WizardButtons", {"BackgroundColor", "TextColor"}},
    {"HeaderLabel", {"TextColor", "Font"}, 9, true},
    {"AboutHeader", {"TextColor", "Font"}, 14, true},
    {"AboutTitle", {"TextColor", "Font"}, 12, true},
    {"AboutText", {"TextColor", "Font"}},
    {"Option", {"BackgroundColor", "TextColor", "Font"}},
    {"DeviceList", {"BackgroundColor", "TextColor", "Font"}},
    {"DeviceListSelection", {"BackgroundColor", "TextColor", "Font"}},
    {"OperationList", {"BackgroundColor", "TextColor", "Font"}},
    {"OperationListSelection", {"BackgroundColor", "TextColor", "Font"}},
    {"ReportSelectionList", {"BackgroundColor", "TextColor", "Font"}},
    {"ReportSelectionListSelection", {"BackgroundColor", "TextColor", "Font"}},
    {"ProgressBarLeft", {"BackgroundColor", "BorderColor"}},
    {"ProgressBarRight", {"BackgroundColor"}},
};

TEST(DefaultOEMContent, EveryStyleHasItsKeysAndNoOthers)
{
    const OEM::Group& all = *root().group("UI/Styles");
    // The equal count together with the lookup of each name below shows that the data has no style
    // beyond the table.
    EXPECT_EQ(all.groupCount(), static_cast<int32_t>(styles.size()));
    EXPECT_EQ(all.valueCount(), 0);
    for (const StyleKeys& style : styles)
    {
        SCOPED_TRACE(style.name);
        ASSERT_TRUE(all.hasGroup(style.name));
        const OEM::Group& group = *all.group(style.name);
        std::set<std::string> keys;
        for (int32_t i = 0; i < group.valueCount(); ++i)
        {
            keys.insert(group.value(i)->name());
            // Values lying directly in a style are all taken to be colours; the font's values are
            // one level deeper and are not reached by this loop.
            EXPECT_EQ(group.value(i)->valueType(), OEMValueType::Int32) << group.value(i)->name();
            // The top byte must be zero: 0x00FFFFFF >> 24 is 0, while -1 becomes 0xFFFFFFFF and
            // gives 0xFF. The cast makes the shift fill with zeros.
            EXPECT_EQ(static_cast<uint32_t>(group.value(i)->getInt32()) >> 24, 0u) << "a colour 0x00BBGGRR";
        }
        for (int32_t i = 0; i < group.groupCount(); ++i)
            keys.insert(group.group(i)->name());
        // Comparing whole sets reports a missing key and a surplus one alike.
        EXPECT_EQ(keys, style.keys);
        if (group.hasGroup("Font"))
        {
            EXPECT_EQ(group.value("Font/Size")->getInt32(), style.fontSize);
            EXPECT_EQ(group.value("Font/Bold")->getBool(), style.bold);
        }
    }
}

// Every font group anywhere: all five values with their types, nothing else.
TEST(DefaultOEMContent, EveryFontGroupIsComplete)
{
    int fonts = 0;
    // An explicit stack instead of recursion. A group is taken off before its subgroups are put
    // on, so each one is visited once; the order of the visits does not matter.
    std::vector<const OEM::Group*> work{&root()};
    while (!work.empty())
    {
        const OEM::Group* group = work.back();
        work.pop_back();
        for (int32_t i = 0; i < group->groupCount(); ++i)
            work.push_back(group->group(i));
        // Comes after the subgroups were pushed, so groups of other names are still searched for
        // fonts below them.
        if (group->name() != "Font")
            continue;
        ++fonts;
        SCOPED_TRACE(group->fullPath());
        // The count is asserted first; the five names read below then account for all of the
        // values.
        ASSERT_EQ(group->valueCount(), 5);
        EXPECT_EQ(group->value("Name")->valueType(), OEMValueType::String);
        EXPECT_EQ(group->value("Name")->getString(), "Sans");
        EXPECT_EQ(group->value("Size")->valueType(), OEMValueType::Int32);
        for (const char* flag : {"Bold", "Italics", "Underline"})
            EXPECT_EQ(group->value(flag)->valueType(), OEMValueType::Bool) << flag;
        EXPECT_FALSE(group->value("Italics")->getBool());
        EXPECT_FALSE(group->value("Underline")->getBool());
    }
    // The styles table has 15 rows with "Font". If the style test holds too, this total means that
    // no font group lies outside the styles.
    EXPECT_EQ(fonts, 15);
}

// WCAG 2 relative luminance and contrast of two 0x00BBGGRR colours.
double luminance(int32_t colour)
{
    double sum = 0;
    // In the order red, green, blue, because red is the lowest byte of 0x00BBGGRR and so channel
    // 0. Pure red, 0x000000FF, gives 0.2126, and white gives 1.
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int channel = 0; channel < 3; ++channel)
    {
        const double c = ((static_cast<uint32_t>(colour) >> (8 * channel)) & 0xFF) / 255.0;
        // Undoes the sRGB curve. Channel bytes up to 10 (10 / 255 = 0.0392) take the straight
        // part, and from 11 on the power applies.
        sum += weights[channel] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// The order of the arguments does not matter, since the lighter colour is always divided by the
// darker. Black and white give 1.05 / 0.05 = 21, two equal colours give 1.
double contrast(int32_t a, int32_t b)
{
    const double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
    return x > y ? x / y : y / x;
}

// Demands a ratio of 4.5, the WCAG AA minimum for text of normal size, also for the larger and
// bold headings. Styles without a background of their own, such as ButtonLabel, are paired with
// each style they are drawn on.
TEST(DefaultOEMContent, EveryTextColourIsReadableOnItsBackground)
{
    // Text style, and the style whose background lies behind it.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Main", "Main"},
        {"TopButtons", "TopButtons"},
        {"ButtonLabel", "TopButtons"},  // main window bar captions
        {"ButtonLabel", "Main"},        // Start and Cancel, report, about, options captions
        {"DeviceInfoLabel", "Main"},
        {"Wizard", "Wizard"},
        {"WizardButtons", "WizardButtons"},
        {"HeaderLabel", "Main"},
        {"AboutHeader", "Main"},
        {"AboutTitle", "Main"},
        {"AboutText", "Main"},
        {"Option", "Option"},
        {"DeviceList", "DeviceList"},
        {"DeviceListSelection", "DeviceListSelection"},
        {"OperationList", "OperationList"},
        {"OperationListSelection", "OperationListSelection"},
        {"ReportSelectionList", "ReportSelectionList"},
        {"ReportSelectionListSelection", "ReportSelectionListSelection"},
    };
    std::set<std::string> textStyles;
    for (const auto& [text, background] : pairs)
    {
        const std::string textPath = "UI/Styles/" + text + "/TextColor";
        const std::string backPath = "UI/Styles/" + background + "/BackgroundColor";
        const double ratio = contrast(find(textPath)->getInt32(), find(backPath)->getInt32());
        EXPECT_GE(ratio, 4.5) << textPath << " on " << backPath;
        // Remembers which styles were covered; ButtonLabel occurs in two pairs but is held once.
        textStyles.insert(text);
    }
    // No text colour is left without its pair.
    for (const StyleKeys& style : styles)
    {
        // TextButton, Splitter and the two progress bar styles have no text colour and need no
        // pair. A new style with a TextColor fails here until it is added to the pairs above.
        if (style.keys.count("TextColor"))
        {
            EXPECT_TRUE(textStyles.count(style.name)) << style.name;
        }
    }
}

// The size of a decoded picture in pixels.
struct Picture
{
    int width = 0;
    int height = 0;
};

// Decoded by wxImage as the windows decode it; an invalid image for bytes it
// refuses.
wxImage decodeImage(const OEMValue& value)
{
    wxImage image;
    // A value of another type or without bytes gives the default image, whose IsOk() is false, so
    // callers have one check for both this and a failed decode.
    if (value.valueType() != OEMValueType::Binary || value.getBinarySize() == 0)
        return image;
    // The stream reads the value's bytes where they lie, without a copy, so the value has to
    // outlive the decoding.
    wxMemoryInputStream in(value.getBinaryData(), value.getBinarySize());
    // With wxBITMAP_TYPE_ANY the registered image handlers are tried in turn, so the PNG handler
    // must be registered before this runs.
    if (!image.LoadFile(in, wxBITMAP_TYPE_ANY))
        return wxImage();
    return image;
}

// Keeps just the size for tests that do not look at pixels; nullopt stands for an image that could
// not be decoded.
std::optional<Picture> decode(const OEMValue& value)
{
    const wxImage image = decodeImage(value);
    if (!image.IsOk())
        return std::nullopt;
    return Picture{image.GetWidth(), image.GetHeight()};
}

// A failed ASSERT returns from this helper alone, so the calling test goes on to its next picture
// and reports all the bad ones in one run.
void expectPicture(const std::string& path, int width, int height)
{
    SCOPED_TRACE(path);
    const OEMValue* value = find(path);
    ASSERT_NE(value, nullptr);
    const std::optional<Picture> picture = decode(*value);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, width);
    EXPECT_EQ(picture->height, height);
    // The eight-byte PNG signature. Decoding alone does not prove the format, because wxImage
    // accepts others as well.
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(value->getBinaryData(), png, sizeof png), 0) << "a PNG";
}

// A button group: its four states at one size, no caption values.
void expectButton(const std::string& path, int size)
{
    SCOPED_TRACE(path);
    ASSERT_TRUE(root().hasGroup(path));
    const OEM::Group& group = *root().group(path);
    // Four values, no subgroups and the four states found below mean that the group holds nothing
    // else, so a caption value added to a button fails here.
    EXPECT_EQ(group.valueCount(), 4);
    EXPECT_EQ(group.groupCount(), 0);
    for (const char* state : {"Normal", "Hover", "Pushing", "Disabled"})
        expectPicture(path + "/" + state, size, size);
}

// Fixes the exact sizes that other tests build on. A change of a picture's size has to be made
// here and still has to pass PicturesFitTheirPlaces.
TEST(DefaultOEMContent, EveryPictureDecodesAtItsSize)
{
    expectPicture("UI/Graphics/Splash", 480, 270);
    for (const char* wizard : {"WizardBenchmark", "WizardDiagnostics", "WizardRepair"})
        expectPicture(std::string("UI/Graphics/") + wizard + "/Logo", 96, 280);
    for (const char* kind : {"Benchmark", "Diagnostic", "Repair"})
        for (const char* direction : {"Read", "Write"})
            expectPicture(std::string("UI/Graphics/OperationIcons/") + kind + direction, 40, 40);
    expectPicture("UI/Graphics/WindowReport/CheckboxOn", 16, 16);
    expectPicture("UI/Graphics/WindowReport/CheckboxOff", 16, 16);
    expectPicture("UI/Graphics/WindowAbout/Logo", 240, 64);
    expectPicture("UI/Graphics/WindowAbout/Icon", 64, 64);

    // Each name stands for four pictures. The 26 button groups of this test come to 104.
    for (const char* name : {"ButtonOptions", "ButtonDiagnostics", "ButtonBenchmark", "ButtonRepair", "ButtonReport",
                             "ButtonHelp", "ButtonAbout", "ButtonRescan", "ButtonExit", "ButtonStart", "ButtonCancel"})
        expectButton(std::string("UI/Graphics/WindowMain/") + name, 48);
    for (const char* name : {"ButtonPrevious", "ButtonNext", "ButtonFinish", "ButtonCancel"})
        expectButton(std::string("UI/Graphics/Wizard/") + name, 48);
    for (const char* page : {"PageBackup", "PageRestore"})
        expectButton(std::string("UI/Graphics/WizardRepair/") + page + "/ButtonBrowse", 32);
    for (const char* name :
         {"ButtonSelectAll", "ButtonSelectNone", "ButtonToggle", "ButtonSave", "ButtonPrint", "ButtonClose"})
        expectButton(std::string("UI/Graphics/WindowReport/") + name, 48);
    expectButton("UI/Graphics/WindowAbout/ButtonClose", 48);
    expectButton("UI/Graphics/WindowOptions/ButtonOK", 48);
    expectButton("UI/Graphics/WindowOptions/ButtonCancel", 48);
}

// Shorthand for layout numbers. The paths given to it are rows of expectedValues, which pins their
// type and value.
int32_t number(const std::string& path)
{
    return find(path)->getInt32();
}

// Compares decoded sizes with the layout numbers of the same data, so that neither can be changed
// alone until a picture no longer fits its row or column.
TEST(DefaultOEMContent, PicturesFitTheirPlaces)
{
    const OEM::Group& icons = *root().group("UI/Config/DeviceList/Icons");
    ASSERT_EQ(icons.groupCount(), 10);
    for (int32_t i = 0; i < icons.groupCount(); ++i)
    {
        const std::optional<Picture> icon = decode(*icons.group(i)->value("Image"));
        ASSERT_TRUE(icon.has_value()) << icons.group(i)->name();
        EXPECT_EQ(icon->width, 48);
        // The width is pinned to 48 and the column is 56 wide; the height is held just by the row
        // height of 56.
        EXPECT_LE(icon->width, number("UI/Config/DeviceList/IconWidth"));
        EXPECT_LE(icon->height, number("UI/Config/DeviceList/ItemHeight"));
    }
    // One picture per direction is enough here, because EveryPictureDecodesAtItsSize holds all six
    // at 40 x 40. They have 48 x 52 to lie in.
    for (const char* name : {"BenchmarkRead", "DiagnosticWrite"})
    {
        const std::optional<Picture> icon = decode(*find(std::string("UI/Graphics/OperationIcons/") + name));
        ASSERT_TRUE(icon.has_value());
        EXPECT_LE(icon->width, number("UI/Config/OperationList/IconWidth"));
        EXPECT_LE(icon->height, number("UI/Config/OperationList/ItemHeight"));
    }
    const std::optional<Picture> box = decode(*find("UI/Graphics/WindowReport/CheckboxOn"));
    EXPECT_LE(box->height, number("UI/Config/ReportSelectionList/ItemHeight"));
    EXPECT_LE(box->width, number("UI/Config/ReportSelectionList/IconWidth"));

    // A bar button with a caption of the shipped font below it: 9 points at
    // 96 dpi is 12 pixels, a line of it at most 18 with its spacing.
    const std::optional<Picture> button = decode(*find("UI/Graphics/WindowMain/ButtonOptions/Normal"));
    // Evaluated from left to right in integers: 864 / 72 is 12, then 36 / 2 is 18. Putting 3 / 2
    // in brackets would make it 1 and lose the spacing.
    const int captionHeight = 9 * 96 / 72 * 3 / 2;
    // 48 + 18 = 66 of the 84 pixels available.
    EXPECT_LE(button->height + captionHeight, number("UI/Config/ButtonBar/ButtonAreaHeight"));
    EXPECT_LE(button->width, number("UI/Config/ButtonBar/ButtonLabelWidth"));
}

// The pixels inside the disc of (cx, cy) and radius r where the two images
// differ clearly.
int differingPixelsInDisc(const wxImage& one, const wxImage& other, int cx, int cy, int r)
{
    int count = 0;
    // Walks the square around the disc and skips its corners. The caller must keep the disc inside
    // both images, as the coordinates are not checked here.
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
        {
            // Squared distances avoid a root, and the rim counts as inside. For a radius of 6, the
            // offset (4, 4) gives 32 and is taken, (5, 4) gives 41 and is skipped.
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                continue;
            const int difference = std::abs(one.GetRed(x, y) - other.GetRed(x, y)) +
                                   std::abs(one.GetGreen(x, y) - other.GetGreen(x, y)) +
                                   std::abs(one.GetBlue(x, y) - other.GetBlue(x, y));
            // The sum over three channels runs from 0 to 765. A shift of 32 in each channel gives
            // 96 and is ignored; 33 in each gives 99 and counts.
            if (difference > 96)
                ++count;
        }
    return count;
}

// The mark on an operation's picture says which way the data goes and
// nothing about how the run went: the list shows a failed backup (a read)
// with this picture, and only its text may give the verdict. So no clear
// green or red anywhere, one mark per direction whatever the kind, and
// the read mark apart from the write mark.
TEST(DefaultOEMContent, OperationPicturesMarkTheDirectionWithoutAVerdict)
{
    // The mark's disc in the lower right corner of the 40 x 40 picture.
    const int markX = 31;
    const int markY = 31;
    // The disc covers 25 to 37 in both directions, within the picture's 0 to 39, and has 113
    // pixels. The limits of 2 and 15 below are to be read against that number.
    const int markRadius = 6;
    // Keyed by direction. The kinds are added in the same order for both, so an equal index means
    // the same kind in the two lists.
    std::map<std::string, std::vector<wxImage>> pictures;
    for (const char* direction : {"Read", "Write"})
        for (const char* kind : {"Benchmark", "Diagnostic", "Repair"})
        {
            const std::string path = std::string("UI/Graphics/OperationIcons/") + kind + direction;
            SCOPED_TRACE(path);
            const OEMValue* value = find(path);
            ASSERT_NE(value, nullptr);
            const wxImage picture = decodeImage(*value);
            ASSERT_TRUE(picture.IsOk());
            // Asserted, because the disc's coordinates are valid just for this size. A failed
            // ASSERT ends the test, so the comparisons below find three pictures in each list.
            ASSERT_EQ(picture.GetSize(), wxSize(40, 40));
            EXPECT_EQ(TestSupport::verdictColouredPixels(picture, wxRect(picture.GetSize())), 0)
                << "a success green or failure red";
            pictures[direction].push_back(picture);
        }
    // The first kind, Benchmark, is the reference and the loop starts at 1. Up to 2 differing
    // pixels are let through.
    for (const char* direction : {"Read", "Write"})
        for (size_t kind = 1; kind < pictures[direction].size(); ++kind)
            EXPECT_LE(differingPixelsInDisc(pictures[direction][0], pictures[direction][kind], markX, markY, markRadius),
                      2)
                << direction << " mark of kind " << kind << " is not the one of the others";
    // Compares Read with Write within one kind, and just in the disc, so a difference elsewhere in
    // the picture cannot stand in for a different mark.
    for (size_t kind = 0; kind < pictures["Read"].size(); ++kind)
        EXPECT_GE(differingPixelsInDisc(pictures["Read"][kind], pictures["Write"][kind], markX, markY, markRadius), 15)
            << "the read and the write mark of kind " << kind << " cannot be told apart";
}

// The pictures carry no time chunks, and the data no absolute path, so the
// same sources give the same bytes anywhere.
TEST(DefaultOEMContent, TheDataIsSmallAndHoldsNoTimeOrPlace)
{
    const std::vector<uint8_t> bytes = TestSupport::readFileBytes(AppTest::builtOEMPath());
    EXPECT_LT(bytes.size(), 1024u * 1024u);
    // Built from the iterator range, so zero bytes in the data do not end the string and the
    // search covers the whole file.
    const std::string text(bytes.begin(), bytes.end());
    for (const char* place : {KIV_BUILD_DIR, KIV_SOURCE_TREE, "/tmp/", "/home/", "/work/"})
        EXPECT_EQ(text.find(place), std::string::npos) << place;

    // Visits every group from the root, with the same kind of stack as in the font test.
    std::vector<const OEM::Group*> work{&root()};
    int pngs = 0;
    while (!work.empty())
    {
        const OEM::Group* group = work.back();
        work.pop_back();
        for (int32_t i = 0; i < group->groupCount(); ++i)
            work.push_back(group->group(i));
        for (int32_t i = 0; i < group->valueCount(); ++i)
        {
            const OEMValue& value = *group->value(i);
            const uint8_t* data = value.getBinaryData();
            // PNGs are picked by their first byte, so other binary values are passed over. The
            // size check comes first, because data[0] may be read only if there are bytes.
            if (value.getBinarySize() < 8 || data[0] != 0x89)
                continue;
            ++pngs;
            // Chunks: 4-byte length, 4-byte type, data, 4-byte CRC.
            for (uint64_t at = 8; at + 8 <= value.getBinarySize();)
            {
                // The length is stored with its highest byte first: 00 00 00 0D is 13. The first
                // byte is widened to uint32_t, since shifting it by 24 as an int could reach the
                // sign bit. The loop condition guarantees the eight bytes read for length and
                // type.
                const uint32_t length = (uint32_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
                const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
                // tIME holds the time of the last change and tEXt free text; either could make two
                // builds of the same sources differ.
                EXPECT_NE(type, "tIME") << group->fullPath() << "/" << value.name();
                EXPECT_NE(type, "tEXt") << group->fullPath() << "/" << value.name();
                // The 12 are length, type and CRC: a first chunk at 8 with 13 data bytes leads to
                // 8 + 25 = 33. The sum is made in 64 bits, so a huge length ends the loop instead
                // of wrapping round to an earlier place.
                at += 12 + uint64_t(length);
            }
        }
    }
    // Without this the chunk checks would pass unnoticed if no PNG were found. The button pictures
    // alone are 104.
    EXPECT_GT(pngs, 100);
}

// Looks for the required words in the text, then lets xmllint check the markup and iconv the
// encoding. Both programs must be installed where the test runs.
TEST(DefaultOEMContent, TheLicenceIsUtf8HtmlThatNamesTheLibraries)
{
    const OEMValue* licence = find("Settings/License");
    ASSERT_NE(licence, nullptr);
    ASSERT_EQ(licence->valueType(), OEMValueType::Binary);
    // The size is passed along because binary data has no terminating zero to stop at.
    const std::string html(reinterpret_cast<const char*>(licence->getBinaryData()), licence->getBinarySize());
    for (const char* library : {"wxWidgets", "TinyXML", "Lua", "PCRE", "ICU", "libblkid", "without any warranty",
                                "Write operations destroy data"})
        EXPECT_NE(html.find(library), std::string::npos) << library;

    TestSupport::TempDir dir;
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before xmllint opens it. Binary mode keeps the bytes as they are in the
    // data.
    std::ofstream(dir.file("license.html"), std::ios::binary) << html;
    const TestSupport::ChildOutcome lint =
        TestSupport::runChild("xmllint", {"--html", "--noout", "--encode", "UTF-8", dir.file("license.html")});
    EXPECT_EQ(lint.exitCode, 0u) << lint.transcript();
    // The HTML parser can recover from a mistake and still exit with 0, so any message on the
    // error output counts as a failure too.
    EXPECT_TRUE(lint.error.empty()) << lint.transcript();
    // Converting from UTF-8 to UTF-8 changes nothing in valid text, but iconv exits with an error
    // at a sequence it cannot read.
    const TestSupport::ChildOutcome utf8 = TestSupport::runChild("iconv", {"-f", "UTF-8", "-t", "UTF-8", dir.file("license.html")});
    EXPECT_EQ(utf8.exitCode, 0u) << "not UTF-8";
}

} // namespace
