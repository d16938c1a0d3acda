// The program's main window started on the built resource folder (default
// OEM data and the shipped language folder), with definitions recorded: its
// title, captions, device and information lines, and the lng.def written at
// exit names only shipped ids.

#include "core/File.h"
#include "devices/Device.h"
#include "tests/app/gui/TestProgram.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/ScopedEnvironment.h"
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
    MainTest::ProgramSandbox run(MainTest::builtContent({shareDir()}), twoDevices());
    ASSERT_NE(run->frame(), nullptr);
    run->controller().translationManager()->FDefinitionEnabled = true;
    ASSERT_TRUE(run->waitForDeviceList());
    KIVMain& frame = *run->frame();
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
    run->exit();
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

// A loop disk of the test's own among the machine's devices, as the real
// program lists and describes it: it has no model, serial number or firmware,
// and the texts say what it is instead of naming empty values.
TEST(MainWindowTexts, LoopDiskLinesNameNoEmptyValues)
{
    if (const std::string reason = TestSupport::loopSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    TestSupport::BlankLoopDevice loop(1u << 20);
    ASSERT_TRUE(loop.available()) << loop.reason();
    TestSupport::ScopedEnvironment includeLoop("KIVAPX_INCLUDE_LOOP", "1");
    MainTest::ProgramSandbox run(MainTest::builtContent({shareDir()}));
    ASSERT_NE(run->frame(), nullptr);
    ASSERT_TRUE(run->waitForDeviceList());
    KIVMain& frame = *run->frame();
    int row = -1;
    for (int index = 0; index < run->controller().getDeviceCount(); ++index)
    {
        const KIVDevice* device = run->controller().getDevice(index);
        if (device->getPath() == loop.path() && device->getDevice()->getDeviceClass() == Devices::dcPhysical)
            row = index;
    }
    ASSERT_GE(row, 0) << loop.path() << " not listed";
    const std::string disk = "Disk " + loop.path();

    // The grid's lines, translated as its renderer translates them on a paint.
    Translation::VariableSet variables;
    run->controller().getDevice(row)->exportVariables(variables);
    std::vector<std::string> gridLines;
    for (int n = 1; n <= 3; ++n)
        gridLines.push_back(
            wxString(run->controller().translate("WindowMain.PhysicalDeviceLine" + std::to_string(n), &variables))
                .utf8_string());
    EXPECT_EQ(gridLines[0], disk);
    EXPECT_EQ(gridLines[1].rfind("1.0 MB (1.0 MiB) - disk image, ", 0), 0u) << gridLines[1];
    EXPECT_EQ(gridLines[2], "Read and write access");

    // The machine's own disks may push the row out of view: selected as the
    // program selects a row, scrolled into view.
    frame.selectDeviceRow(row);
    const std::string identifier = run->controller().getDevice(row)->getIdentifier();
    TestSupport::runEventLoopUntil([&] { return frame.getSelectedDeviceIdentifier() == identifier; }, 30000);
    ASSERT_EQ(frame.getSelectedDeviceIdentifier(), identifier);
    std::vector<std::string> info;
    for (int line = 0; line < KIVMain::infoLineCount; ++line)
        info.push_back(frame.infoLine(line)->GetLabel().utf8_string());
    EXPECT_EQ(info[0], disk);
    EXPECT_EQ(info[1], "No serial number or firmware version reported");
    EXPECT_EQ(info[3], "Size: 1.0 MB (1.0 MiB): 1,048,576 bytes in 2,048 blocks of 512 bytes");
    EXPECT_EQ(info[5], "Access: Read and write access");
    std::vector<std::string> all = gridLines;
    all.insert(all.end(), info.begin(), info.end());
    for (const std::string& line : all)
    {
        EXPECT_EQ(faultIn(line), "") << line;
        for (const char* placeholder : {"without a model name", "(s)", "Serial number: ", "Firmware: ", "Model: "})
            EXPECT_EQ(line.find(placeholder), std::string::npos) << line;
    }
}

} // namespace
} // namespace TextsTest
