// The shipped English texts leave out what a device does not report and
// count with the right word: no empty serial numbers, no "(s)", no "mounted
// at not mounted", no stand-in names where a node names the device.

#include "app/Operation/KIVDevice.h"
#include "app/Operation/OperationTypes.h"
#include "tests/app/ScriptedDevices.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace TextsTest
{
namespace
{

// The texts show the last part of these paths as the node, /dev/loop0 and /dev/sdb1, so another
// path here changes the expected texts of both device tests.
const char* const loopDisk = "PD:/devices/virtual/block/loop0";
const char* const stickVolume = "LD:/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/"
                                "block/sdb/sdb1";

// Texts that read as placeholders rather than as English.
const char* const placeholders[] = {"(s)", "(es)", "without a model name", "without label", "at not mounted",
                                    ": not mounted", "Mount points: not", ", ,", "serial number ,",
                                    "Serial number:  ", "Firmware: <", ", firmware <", "number , firmware"};

using Expected = std::map<std::string, std::string>;

// One disk and what the texts must make of it. The three maps hold one entry per id, so within a
// case an id can have only one expected part and one forbidden part; a second entry for the same
// id would be dropped silently.
struct DiskCase
{
    const char* name;
    // Runs after the values shared by all cases are set, so it changes only what the case is about
    // and may override the shared block count.
    std::function<void(AppTest::ScriptedPhysicalDevice&)> fill;
    Expected texts; // id -> the whole text
    Expected parts; // id -> a part it holds
    Expected absent; // id -> a part it must not hold
};

// The counterpart of DiskCase for volumes, checked by the same rules.
struct VolumeCase
{
    const char* name;
    std::function<void(AppTest::ScriptedLogicalDevice&)> fill;
    Expected texts;
    Expected parts;
    Expected absent;
};

// Each case fills a scripted device, exports its variables through the program's own wrapper and
// hands them to expectTexts, which resolves the shipped texts with them.
class PlainDeviceTexts : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no case is compared against texts
    // that did not load.
    void SetUp() override { ASSERT_TRUE(FTexts.started()); }

    // Checks the texts a case names first, then sweeps all shipped texts for this class of device.
    // The checks do not stop at a mismatch, so one run shows everything that is wrong with a
    // device.
    void expectTexts(const char* name, const Translation::VariableSet& variables, const Expected& texts,
                     const Expected& parts, const Expected& absent)
    {
        for (const auto& [id, text] : texts)
            EXPECT_EQ(FTexts.text(id, &variables), text) << id << " of " << name;
        for (const auto& [id, part] : parts)
        {
            const std::string text = FTexts.text(id, &variables);
            EXPECT_NE(text.find(part), std::string::npos) << id << " of " << name << " lacks " << part << ": " << text;
        }
        // An absent part also guards against a label left without its value, such as the word
        // firmware for a disk that reports none.
        for (const auto& [id, part] : absent)
        {
            const std::string text = FTexts.text(id, &variables);
            EXPECT_EQ(text.find(part), std::string::npos) << id << " of " << name << " holds " << part << ": " << text;
        }
        // The sweep catches faults in texts no case mentions, and a newly shipped text with a
        // matching id is covered without a change here. Warning texts are outside it and are
        // checked only where a case names them.
        for (const std::string& id : shippedIDs())
        {
            // What the main window and the report show of a device of this class.
            const std::string deviceClass = variables.find("DeviceClass");
            // The class comes from the exported variables, so one function serves both tests;
            // whatever is not dcPhysical is treated as a volume.
            const std::string kind = deviceClass == "dcPhysical" ? "Physical" : "Logical";
            // A find from the end limited to position 0 is a test for a prefix: for a disk,
            // WindowMain.PhysicalDeviceLine1 and WindowMain.PhysicalDeviceInfoLine4 pass, while
            // the ids of volumes are skipped, as their variables are not in this set.
            if (id.rfind("WindowMain." + kind + "Device", 0) != 0 && id != "Device.Name." + deviceClass &&
                id != "Report.Device." + deviceClass)
                continue;
            const std::string text = FTexts.text(id, &variables);
            EXPECT_EQ(faultIn(text), "") << id << " of " << name << ": " << text;
            // These strings would appear where a template prints its punctuation or label around
            // an empty value, which the comparison with a single expected part could miss.
            for (const char* placeholder : placeholders)
                EXPECT_EQ(text.find(placeholder), std::string::npos) << id << " of " << name << ": " << text;
        }
    }

    ShippedTranslation FTexts;
    AppTest::ScriptedDeviceManager FDevices;
};

TEST_F(PlainDeviceTexts, DisksLeaveOutWhatTheyDoNotReport)
{
    // Each case leaves out a different value, because the separators depend on which neighbours
    // are present. Expected parts ending in <br> also prove that nothing follows the last value.
    const DiskCase cases[] = {
        {"loop disk without model, serial and firmware",
         [](AppTest::ScriptedPhysicalDevice& disk) { disk.bus = Devices::btLoopback; },
         {{"WindowMain.PhysicalDeviceLine1", "Disk /dev/loop0"},
          {"WindowMain.PhysicalDeviceInfoLine1", "Disk /dev/loop0"},
          {"WindowMain.PhysicalDeviceInfoLine2", "No serial number or firmware version reported"},
          {"Device.Name.dcPhysical", "disk /dev/loop0"},
          {"Report.Device.dcPhysical", "disk /dev/loop0<br>disk image, fixed disk<br>1.0 MB (1.0 MiB)"}},
         {{"Warning.RepairWipe", "every block of disk /dev/loop0."}},
         {}},
        {"disk with a serial number only",
         [](AppTest::ScriptedPhysicalDevice& disk) {
             disk.model = "Virtual disk";
             disk.serial = "S1";
         },
         {{"WindowMain.PhysicalDeviceLine1", "Virtual disk (/dev/loop0)"},
          {"WindowMain.PhysicalDeviceInfoLine1", "Model: Virtual disk (/dev/loop0)"},
          {"WindowMain.PhysicalDeviceInfoLine2", "Serial number: S1"}},
         {{"Report.Device.dcPhysical", "SATA, fixed disk, serial number S1<br>"}},
         {{"Report.Device.dcPhysical", "firmware"}}},
        {"disk with firmware only",
         [](AppTest::ScriptedPhysicalDevice& disk) {
             // With a vendor and no model, the vendor alone has to stand in the model line,
             // without a gap for the missing name.
             disk.vendor = "ACME";
             disk.revision = "1.0";
         },
         {{"WindowMain.PhysicalDeviceInfoLine1", "Model: ACME (/dev/loop0)"},
          {"WindowMain.PhysicalDeviceInfoLine2", "Firmware: 1.0"}},
         {{"Report.Device.dcPhysical", "SATA, fixed disk, firmware 1.0<br>"}},
         {{"Report.Device.dcPhysical", "serial"}}},
        {"disk with every value",
         [](AppTest::ScriptedPhysicalDevice& disk) {
             // With both values present, the window separates them by three spaces and the report
             // by a comma.
             disk.vendor = "ATA";
             disk.model = "Samsung SSD 860 EVO 1TB";
             disk.serial = "S3Z9NB0K812345X";
             disk.revision = "RVT04B6Q";
         },
         {{"WindowMain.PhysicalDeviceInfoLine2", "Serial number: S3Z9NB0K812345X   Firmware: RVT04B6Q"}},
         {{"Report.Device.dcPhysical", "SATA, fixed disk, serial number S3Z9NB0K812345X, firmware RVT04B6Q<br>"}},
         {}},
        {"disk of one block",
         [](AppTest::ScriptedPhysicalDevice& disk) { disk.common.blockCount = 1; },
         {{"WindowMain.PhysicalDeviceInfoLine4", "Size: 512 bytes: 512 bytes in 1 block of 512 bytes"}},
         {},
         {}},
        {"disk of many blocks",
         [](AppTest::ScriptedPhysicalDevice& disk) {
             // 1,953,525,168 blocks of 4,096 bytes are 8,001,639,088,128 bytes: 8.0 in units of
             // 10^12 and 7.3 in units of 2^40. The product does not fit into 32 bits, so this case
             // also shows that the size is computed in a wider type.
             disk.common.blockCount = 1953525168;
             disk.common.blockSize = 4096;
         },
         {{"WindowMain.PhysicalDeviceInfoLine4",
           "Size: 8.0 TB (7.3 TiB): 8,001,639,088,128 bytes in 1,953,525,168 blocks of 4,096 bytes"}},
         {},
         {}},
        {"drive without medium",
         [](AppTest::ScriptedPhysicalDevice& disk) {
             // A drive that is not ready must read as having no medium, not as a disk of zero
             // bytes.
             disk.common.ready = false;
             disk.common.blockCount = 0;
         },
         {{"WindowMain.PhysicalDeviceInfoLine4", "Size: no medium"}},
         {},
         {}},
    };
    for (const DiskCase& c : cases)
    {
        AppTest::ScriptedPhysicalDevice& disk = FDevices.addDisk(loopDisk);
        // 2,048 blocks of 512 bytes give the 1.0 MB (1.0 MiB) of the first case. This has to come
        // before fill, or the cases with one block, many blocks or no medium would lose their own
        // count.
        disk.common.blockCount = 2048;
        c.fill(disk);
        // A fresh set for each case, so a serial number or model of the case before cannot leak
        // into this one.
        Translation::VariableSet variables;
        KIVPhysicalDevice(&disk).exportVariables(variables);
        expectTexts(c.name, variables, c.texts, c.parts, c.absent);
    }
}

TEST_F(PlainDeviceTexts, VolumesLeaveOutWhatTheyDoNotHave)
{
    // The first case changes nothing and so shows the bare volume; the others add a label, a
    // serial number or both, since the two share one line and either may be missing.
    const VolumeCase cases[] = {
        {"unmounted volume without label and serial number", [](AppTest::ScriptedLogicalDevice&) {},
         {{"WindowMain.LogicalDeviceLine1", "Volume /dev/sdb1"},
          {"WindowMain.LogicalDeviceLine3", "Not mounted"},
          {"WindowMain.LogicalDeviceInfoLine1", "No label or serial number"},
          {"WindowMain.LogicalDeviceInfoLine2", "Not mounted"},
          {"Device.Name.dcLogical", "volume /dev/sdb1"}},
         {{"Report.Device.dcLogical", "volume /dev/sdb1<br>removable volume, formatted, not mounted<br>"},
          {"Warning.RepairFormat", "new file system on volume /dev/sdb1."}},
         {}},
        {"mounted volume with label and serial number",
         [](AppTest::ScriptedLogicalDevice& volume) {
             volume.label = "STICK";
             volume.volumeSerial = "1234-ABCD";
             // Two mount points show that the list is joined by a comma and a space, in the order
             // given.
             volume.mountPoints = {"/media/stick", "/mnt/b"};
         },
         {{"WindowMain.LogicalDeviceLine1", "STICK (/dev/sdb1)"},
          {"WindowMain.LogicalDeviceLine3", "/media/stick, /mnt/b"},
          {"WindowMain.LogicalDeviceInfoLine1", "Label: STICK   Serial number: 1234-ABCD"},
          {"WindowMain.LogicalDeviceInfoLine2", "Mount points: /media/stick, /mnt/b"}},
         {{"Report.Device.dcLogical", "formatted, mounted at /media/stick, /mnt/b<br>"}},
         {}},
        {"volume with a label only",
         [](AppTest::ScriptedLogicalDevice& volume) { volume.label = "DATA"; },
         {{"WindowMain.LogicalDeviceInfoLine1", "Label: DATA"}},
         {},
         {}},
        {"volume with a serial number only",
         [](AppTest::ScriptedLogicalDevice& volume) { volume.volumeSerial = "1234-ABCD"; },
         {{"WindowMain.LogicalDeviceInfoLine1", "Serial number: 1234-ABCD"},
          {"WindowMain.LogicalDeviceInfoLine3",
           "Size: 1.0 MB (1.0 MiB): 1,048,576 bytes in 2,048 blocks of 512 bytes"}},
         {},
         {}},
    };
    for (const VolumeCase& c : cases)
    {
        AppTest::ScriptedLogicalDevice& volume = FDevices.addVolume(stickVolume);
        volume.common.blockCount = 2048;
        // The report's words "removable volume" in the first case depend on this type.
        volume.type = Devices::ldtRemovableDisk;
        c.fill(volume);
        Translation::VariableSet variables;
        KIVLogicalDevice(&volume).exportVariables(variables);
        expectTexts(c.name, variables, c.texts, c.parts, c.absent);
    }
}

// A task's settings in the report, counted with the right word.
TEST_F(PlainDeviceTexts, ReportSettingsCountPassesAndBlocks)
{
    using namespace Operations;
    // One setting of one kind of task, and a part its report text must hold when the setting has
    // that value.
    struct Case
    {
        int32_t kind;
        const char* variable;
        uint32_t value;
        const char* text;
    };
    // The value 1 asks for the singular, 64 and 2,048 for the plural, the latter with a grouped
    // number. A time of 0 must read as no limit rather than as 0 s. Parts that begin with " MB"
    // leave the amount before it open, so they do not depend on the default size.
    const Case cases[] = {
        {okRepairWipe, "OperationPassCount", 1, "every block of the device overwritten with zeros, in one pass"},
        {okDiagnosticSequentialRead, "OperationBlocksPerOperation", 1, "every block of the device, 1 block per request"},
        {okDiagnosticRandomWrite, "OperationBlocksPerOperation", 2048,
         "every block of the device, 2,048 blocks per request"},
        {okBenchmarkSequentialRead, "OperationBlocksPerOperation", 1, "1 block per request, from "},
        {okBenchmarkRandomRead, "OperationBlocksPerOperation", 64,
         "64 blocks per request, from the first block of the device"},
        {okBenchmarkSequentialWrite, "OperationMaxTime", 0, " MB, without a time limit"},
        {okBenchmarkButterflyRead, "OperationMaxTime", 30, " MB or 30 s"},
    };
    for (const Case& c : cases)
    {
        Translation::VariableSet variables;
        exportOperation(c.kind, variables);
        // Replaced after the export, so the text sees the case's number instead of the task's
        // default while all other settings keep theirs.
        variables.replace(c.variable, std::to_string(c.value).c_str());
        // Looked up only to name the task in failure messages; the text under test is chosen by
        // the same variable in the next step.
        const std::string name = FTexts.text("OperationName." + variables.find("OperationName"));
        const std::string text = FTexts.text("Report.Parameters." + variables.find("OperationName"), &variables);
        EXPECT_NE(text.find(c.text), std::string::npos)
            << name << " with " << c.variable << " " << c.value << ": " << text;
        EXPECT_EQ(faultIn(text), "") << text;
        for (const char* placeholder : placeholders)
            EXPECT_EQ(text.find(placeholder), std::string::npos) << name << ": " << text;
    }
}

} // namespace
} // namespace TextsTest
