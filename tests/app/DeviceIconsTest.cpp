/*
 * Builds small OEM trees in memory and checks how DeviceIcons turns them into an ordered table of
 * images with patterns, and which entry a device then gets. IconGroup holds the tree, addPattern()
 * puts a condition on one icon, and iconSize() reads the answer back as a width, which tells the
 * icons apart. A test fills the group first and calls initFromOEM() afterwards. Devices come from
 * a ScriptedDeviceManager and are wrapped by hand, so no controller takes part.
 */
#include "app/DeviceIcons.h"
#include "app/Operation/KIVDevice.h"
#include "oem/Group.h"
#include "oem/OEMError.h"
#include "oem/OEMPayload.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/support/CapturingDispatcher.h"
#include "tests/support/gui/TestImages.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using AppTest::ScriptedDeviceManager;
using TestSupport::addPngValue;
using TestSupport::solidImage;

// The OEM root with the icon group below it, as the program reads it.
class IconGroup
{
public:
    // FRoot is declared before FIcons and so exists when the addGroup() chain runs on it. FIcons
    // points into FRoot and owns nothing. The root's name begins the paths the tests expect, as in
    // KIV/UI/Config/DeviceList/Icons.
    IconGroup() : FRoot("KIV"), FIcons(FRoot.addGroup("UI")->addGroup("Config")->addGroup("DeviceList")->addGroup("Icons"))
    {
    }

    // An icon whose image is a square of `size` pixels, so tests tell icons apart.
    OEM::Group& icon(const std::string& name, int size)
    {
        OEM::Group* group = FIcons->addGroup(name);
        addPngValue(*group, "Image", solidImage(size, size, *wxRED));
        return *group;
    }

    OEM::Group& icons() { return *FIcons; }

private:
    OEM::Group FRoot;
    OEM::Group* FIcons;
};

// The name of the value is the device variable to look at, and its string is the regex that
// variable has to match.
void addPattern(OEM::Group& icon, const std::string& variable, const std::string& pattern)
{
    icon.addValue(variable, OEMPayload(pattern));
}

// Gives 0 for a device without an icon, a size no test image has.
int iconSize(DeviceIcons& icons, const KIVDevice& device)
{
    const wxBitmap bitmap = icons.getIcon(&device);
    return bitmap.IsOk() ? bitmap.GetWidth() : 0;
}

TEST(DeviceIconsTest, IconsAreTriedInNameOrderAndARepeatedNameKeepsTheLaterOne)
{
    IconGroup oem;
    oem.icon("B", 2);
    // Added after B but sorted before it, so the table cannot pass by keeping the order of
    // insertion.
    addPattern(oem.icon("A", 1), "BusType", "usb");
    oem.icon("C", 3);
    // The second C replaces the first: four icons give three entries, and entry 2 is 4 pixels
    // wide, not 3.
    oem.icon("C", 4);
    DeviceIcons icons;
    icons.initFromOEM(oem.icons());

    ASSERT_EQ(icons.getEntryCount(), 3u);
    EXPECT_EQ(icons.getEntry(0).name, "KIV/UI/Config/DeviceList/Icons/A/Image");
    EXPECT_EQ(icons.getEntry(1).name, "KIV/UI/Config/DeviceList/Icons/B/Image");
    EXPECT_EQ(icons.getEntry(2).icon.GetWidth(), 4);

    ScriptedDeviceManager manager;
    auto& usb = manager.addDisk("/dev/sdb");
    usb.bus = Devices::btUSB;
    auto& sata = manager.addDisk("/dev/sda");
    KIVPhysicalDevice usbWrapper(&usb), sataWrapper(&sata);
    // The USB disk matches A. The SATA disk fails A's pattern and falls to B, which has no pattern
    // and so takes any device; C is not reached.
    EXPECT_EQ(iconSize(icons, usbWrapper), 1);
    EXPECT_EQ(iconSize(icons, sataWrapper), 2);
}

TEST(DeviceIconsTest, PatternsSearchAnywhereIgnoringCaseAndNeedTheVariable)
{
    struct Case
    {
        const char* variable;
        const char* pattern;
        bool diskMatches;
        bool volumeMatches;
    };
    // The bus variable reads btUSB in some case: "usb" is found inside it, "^usb$" is not the
    // whole of it, and "^BTUSB$" is. A volume has no BusType, and a missing variable counts as no
    // match.
    const Case cases[] = {
        {"BusType", "usb", true, false},
        {"BusType", "^usb$", false, false},
        {"BusType", "^BTUSB$", true, false},
        {"bustype", "usb", false, false}, // the variable's name is exact
        {"DeviceClass", "dc", true, true},
        {"LogicalDeviceType", "Removable", false, true},
    };
    for (const Case& c : cases)
    {
        IconGroup oem;
        addPattern(oem.icon("A", 1), c.variable, c.pattern);
        DeviceIcons icons;
        icons.initFromOEM(oem.icons());

        ScriptedDeviceManager manager;
        auto& disk = manager.addDisk("/dev/sdb");
        disk.bus = Devices::btUSB;
        auto& volume = manager.addVolume("/dev/sdb1");
        volume.type = Devices::ldtRemovableDisk;
        KIVPhysicalDevice diskWrapper(&disk);
        KIVLogicalDevice volumeWrapper(&volume);
        // The table holds one icon of width 1, so a width of 1 means the pattern matched and 0
        // means it did not.
        EXPECT_EQ(iconSize(icons, diskWrapper) == 1, c.diskMatches) << c.variable << " " << c.pattern;
        EXPECT_EQ(iconSize(icons, volumeWrapper) == 1, c.volumeMatches) << c.variable << " " << c.pattern;
    }
}

TEST(DeviceIconsTest, AllPatternsOfAnIconMustMatchAndOtherTypesAreNoPatterns)
{
    IconGroup oem;
    OEM::Group& both = oem.icon("A", 1);
    addPattern(both, "BusType", "usb");
    addPattern(both, "HardwareVendor", "^acme$");
    OEM::Group& any = oem.icon("Z", 9);
    // An integer and a boolean, the first even named like a real variable. Neither becomes a
    // pattern, so Z still takes any device.
    any.addValue("BusType", OEMPayload(int32_t(1)));
    any.addValue("Ready", OEMPayload(false));
    DeviceIcons icons;
    icons.initFromOEM(oem.icons());
    // Entry 1 is Z, since A sorts first.
    EXPECT_TRUE(icons.getEntry(1).patterns.empty());

    ScriptedDeviceManager manager;
    auto& acme = manager.addDisk("/dev/sdb");
    acme.bus = Devices::btUSB;
    // The blanks and the capitals are deliberate: "^acme$" can match only if the vendor is trimmed
    // and case is ignored.
    acme.vendor = "  ACME ";
    auto& other = manager.addDisk("/dev/sdc");
    other.bus = Devices::btUSB;
    other.vendor = "Other";
    KIVPhysicalDevice acmeWrapper(&acme), otherWrapper(&other);
    EXPECT_EQ(iconSize(icons, acmeWrapper), 1);
    // This disk passes A's bus pattern but fails the vendor pattern, so it falls through to Z.
    EXPECT_EQ(iconSize(icons, otherWrapper), 9);
}

TEST(DeviceIconsTest, FirstMatchIsKeptAndAnUnmatchedDeviceIsEvaluatedAgain)
{
    IconGroup oem;
    addPattern(oem.icon("A", 1), "VolumeLabel", "^one$");
    addPattern(oem.icon("B", 2), "VolumeLabel", "^two$");
    DeviceIcons icons;
    icons.initFromOEM(oem.icons());

    ScriptedDeviceManager manager;
    auto& volume = manager.addVolume("/dev/sdb1");
    KIVLogicalDevice wrapper(&volume);
    // The label matches neither icon yet. This empty answer must not be remembered, or the next
    // step would still give 0.
    EXPECT_EQ(iconSize(icons, wrapper), 0);
    EXPECT_EQ(icons.getIconName(&wrapper), "");

    volume.label = "two";
    EXPECT_EQ(iconSize(icons, wrapper), 2);
    // Now A would match, but the wrapper keeps the icon it got first, so the width stays 2.
    volume.label = "one";
    EXPECT_EQ(iconSize(icons, wrapper), 2);
    EXPECT_EQ(icons.getIconName(&wrapper), "KIV/UI/Config/DeviceList/Icons/B/Image");
}

TEST(DeviceIconsTest, InvalidPatternLogsItsPathAndThrows)
{
    IconGroup oem;
    oem.icon("A", 1);
    addPattern(oem.icon("B", 1), "HardwareModel", "(unclosed");
    DeviceIcons icons;
    TestSupport::ScopedLogCapture log;
    // Caught by hand rather than with EXPECT_THROW, so that the text of the error can be compared
    // too. The error is general; the path of the bad value is in the log alone.
    try
    {
        icons.initFromOEM(oem.icons());
        FAIL() << "no error";
    }
    catch (const OEM::OEMError& error)
    {
        EXPECT_STREQ(error.what(), "Invalid regex");
    }
    EXPECT_TRUE(log.contains("KIV/UI/Config/DeviceList/Icons/B/HardwareModel isn't a valid regex"));
}

TEST(DeviceIconsTest, SubgroupWithoutImageThrows)
{
    IconGroup oem;
    // Adds the group directly because icon() would give it an Image.
    oem.icons().addGroup("A")->addValue("BusType", OEMPayload("usb"));
    DeviceIcons icons;
    TestSupport::ScopedLogCapture log;
    EXPECT_THROW(icons.initFromOEM(oem.icons()), OEM::OEMError);
}

TEST(DeviceIconsTest, SubgroupsOfAnIconAreIgnored)
{
    IconGroup oem;
    OEM::Group& icon = oem.icon("A", 1);
    // If nested values counted, this pattern would end up in the entry's list, which has to be
    // empty.
    icon.addGroup("Nested")->addValue("BusType", OEMPayload("^never$"));
    DeviceIcons icons;
    icons.initFromOEM(oem.icons());
    ASSERT_EQ(icons.getEntryCount(), 1u);
    EXPECT_TRUE(icons.getEntry(0).patterns.empty());
}

} // namespace
