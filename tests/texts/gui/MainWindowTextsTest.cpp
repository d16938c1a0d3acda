// The program's main window started on the built resource folder (default
// OEM data and the shipped language folder), with definitions recorded: its
// title, captions, device and information lines, and the lng.def written at
// exit names only shipped ids.

#include "core/File.h"
#include "tests/app/gui/MainWindowRun.h"
#include "tests/support/gui/EventLoop.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"
#include "tests/texts/gui/ShippedWindows.h"
#include "translation/TranslationManager.h"

#include <gtest/gtest.h>

#include <wx/grid.h>
#include <wx/stattext.h>

namespace TextsTest
{
namespace
{

AppTest::DeviceScript twoDevices()
{
    return [](AppTest::ScriptedDeviceManager& devices) {
        AppTest::ScriptedPhysicalDevice& disk = devices.addDisk("PD:/devices/pci0000:00/0000:00:17.0/block/sda");
        disk.vendor = "ATA";
        disk.model = "Samsung SSD 860 EVO 1TB";
        disk.serial = "S3Z9NB0K812345X";
        disk.common.blockCount = 1953525168;
        disk.common.readAccess = true;
        disk.volumes = {"LD:/devices/pci0000:00/0000:00:17.0/block/sda/sda1"};
        AppTest::ScriptedLogicalDevice& volume = devices.addVolume(disk.volumes.front());
        volume.label = "DATA";
        volume.common.blockCount = 1953523120;
        volume.common.readAccess = true;
        volume.mountPoints = {"/media/data"};
    };
}

TEST(MainWindowTexts, BuiltContentShowsShippedTextsOnly)
{
    MainTest::MainWindowRun run(MainTest::MainWindowRun::BuiltContent{shareDir()}, twoDevices());
    ASSERT_NE(run.frame(), nullptr);
    run.controller().translationManager()->FDefinitionEnabled = true;
    ASSERT_TRUE(run.waitForDeviceList());
    KIVMain& frame = *run.frame();
    EXPECT_EQ(frame.GetTitle(), "KIVAPX - disks and volumes");
    std::vector<std::string> lines;
    for (int row = 0; row < frame.deviceGrid()->GetNumberRows(); ++row)
    {
        MainTest::clickGridRow(*frame.deviceGrid(), row);
        TestSupport::runEventLoopFor(50);
        for (int line = 0; line < KIVMain::infoLineCount; ++line)
            lines.push_back(frame.infoLine(line)->GetLabel().utf8_string());
    }
    EXPECT_EQ(frame.deviceGrid()->GetNumberRows(), 2);
    for (const std::string& line : lines)
    {
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(faultIn(line), "") << line;
    }
    expectNoPlaceholder(labelsOf(&frame), "the main window");
    const std::vector<std::string> labels = labelsOf(&frame);
    for (const char* caption : {"Options", "Diagnostics", "Benchmark", "Repair", "Report", "Help", "About",
                                "Rescan", "Exit", "Start", "Cancel"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), caption), labels.end()) << caption;
    run.exit();
    Translation::TranslationManager reader(nullptr);
    Files::File file(run.folder() + "/lng/lng.def");
    ASSERT_TRUE(file.open(false, false)) << "no lng.def written at exit";
    ASSERT_TRUE(reader.loadDefinitions(file));
    const std::set<std::string> recorded = expectRecordedIDsShipped(reader);
    // Recorded from the first device list on (the title and captions were
    // translated before; their labels are checked above).
    for (const char* id : {"WindowMain.PhysicalDeviceLine1",
                           "WindowMain.LogicalDeviceLine3", "WindowMain.PhysicalDeviceInfoLine4",
                           "WindowMain.LogicalDeviceInfoLine6"})
        EXPECT_TRUE(recorded.count(id)) << id;
}

} // namespace
} // namespace TextsTest
