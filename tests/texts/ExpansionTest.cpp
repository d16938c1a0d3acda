// Every shipped text expanded with the variable sets of each context it is
// asked in: devices, operations of every kind in every state with every
// result, a device that is gone, hostile outside texts.

#include "app/Operation/OperationTypes.h"
#include "tests/texts/RequiredIDs.h"
#include "tests/texts/ShippedTexts.h"
#include "tests/texts/TextContexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace TextsTest
{
namespace
{

bool startsWith(const std::string& text, const std::string& prefix)
{
    // Searching backwards from position 0 tries only the very start, so a long text is not
    // searched through.
    return text.rfind(prefix, 0) == 0;
}

// Whole ids are compared, not prefixes, so a further settings row has to be named here before the
// wizard test leaves it out for repairs.
bool isPatternRow(const std::string& id)
{
    for (const char* row : {"OperationPage.LabelBlocksPrefix", "OperationPage.LabelMaxTimePrefix",
                            "OperationPage.LabelMaxDataPrefix", "OperationPage.LabelStartPosPrefix"})
        if (id == row)
            return true;
    return false;
}

// Holds the shipped translation and one set of variables per device, made anew for each test.
// Tests expand texts through expand(), which checks them for faults and counts them, and put
// device and operation variables together with operationSet().
class Expansion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTexts.started());
        // Disks come first and volumes after them. Some tests pick devices by index, so a context
        // added in the middle shifts what they look at.
        for (TextContext& disk : diskContexts())
            FDevices.push_back(std::move(disk));
        for (TextContext& volume : volumeContexts())
            FDevices.push_back(std::move(volume));
    }

    // Expands and checks one text; returns it.
    std::string expand(const std::string& id, const Translation::VariableSet& variables, const std::string& context)
    {
        // Uses expectations that do not stop the test, so one faulty text does not hide the others
        // and the caller still gets the text to look at.
        const std::string text = FTexts.text(id, &variables);
        const std::string fault = faultIn(text);
        EXPECT_EQ(fault, "") << id << " in " << context << ": " << text;
        EXPECT_FALSE(text.empty()) << id << " in " << context;
        ++FExpansions;
        return text;
    }

    // A set with the device's own variables (all of them) and the operation's.
    static Translation::VariableSet operationSet(const TextContext* device, int32_t kind)
    {
        // Without a device the set holds the operation's variables alone, which is how a text is
        // asked for when the device is gone.
        Translation::VariableSet set;
        exportOperation(kind, set);
        if (device)
            set = merged(set, device->variables);
        return set;
    }

    // Works on a copy of the first set, so the device contexts shared by the loops stay as they
    // were.
    static Translation::VariableSet merged(const Translation::VariableSet& first, const Translation::VariableSet& second)
    {
        Translation::VariableSet set = first;
        for (const auto& [name, value] : second.variables())
            set.set(name, value);
        return set;
    }

    ShippedTranslation FTexts;
    std::vector<TextContext> FDevices;
    size_t FExpansions = 0;
};

TEST_F(Expansion, DeviceTextsForEveryDevice)
{
    for (const TextContext& device : FDevices)
    {
        // The class decides which ids belong to the device: a disk is asked for the PhysicalDevice
        // texts, anything else for the LogicalDevice ones, and both for the common device lines.
        const std::string deviceClass = device.variables.find("DeviceClass");
        const std::string kind = deviceClass == "dcPhysical" ? "Physical" : "Logical";
        std::string shown;
        for (const std::string& id : shippedIDs())
            if (startsWith(id, "WindowMain." + kind + "Device") || startsWith(id, "WindowMain.DeviceLine") ||
                id == "Device.Name." + deviceClass || id == "Report.Device." + deviceClass || id == "Device.Size")
                shown += expand(id, device.variables, device.name) + "\n";
        // Each text from outside has to appear unchanged in at least one of the device's texts; it
        // need not be in all of them, so the joined texts are searched.
        for (const std::string& outside : device.outsideTexts)
            EXPECT_NE(shown.find(outside), std::string::npos) << device.name << " does not show " << outside;
        EXPECT_EQ(shown.find("KIVAPX - "), std::string::npos) << "a label ran as code: " << shown;
    }
    // The label tries to close a Lua string and call os.exit(). It must come out letter by letter,
    // followed by the node, which shows it was handled as text. Index 6 counts over disks and
    // volumes together.
    EXPECT_EQ(FTexts.text("WindowMain.LogicalDeviceLine1", &FDevices[6].variables),
              "') os.exit() -- (/dev/sdb1)");
}

TEST_F(Expansion, WizardTextsForEveryKindOnEveryDevice)
{
    for (const TextContext& device : FDevices)
    {
        // Title, header and footer depend on the category but not on a single operation, so they
        // are checked once per category and not for each kind.
        for (const char* category : {"Diagnostic", "Benchmark", "Repair"})
        {
            Translation::VariableSet page = device.variables;
            page.set("OperationCategory", category);
            for (const char* id : {"SelectOperationPage.Title", "SelectOperationPage.Header", "SelectOperationPage.Footer"})
                expand(id, page, device.name);
        }
        for (int32_t kind = 0; kind < 16; ++kind)
        {
            // A label row is built from the device and three replaced variables only, unlike the
            // page below, which gets everything the operation exports.
            Translation::VariableSet row = device.variables;
            row.replace("OperationName", Operations::operationKindName(kind));
            row.replace("OperationIOType", Operations::isWriteKind(kind) ? "Write" : "Read");
            row.replace("OperationCategory", Operations::operationCategoryName(kind));
            expand("SelectOperationPage.OperationLabel", row, device.name);
            if (Operations::isWriteKind(kind))
            {
                // The question before a write must say that something gets unmounted, end as a
                // question, and contain the device's name exactly as the Device.Name text gives
                // it.
                const std::string warning = expand("SelectOperationPage.OperationWarning", row, device.name);
                EXPECT_NE(warning.find("unmounted"), std::string::npos) << warning;
                EXPECT_EQ(warning.back(), '?') << warning;
                EXPECT_NE(warning.find(FTexts.text("Device.Name." + device.variables.find("DeviceClass"),
                                                   &device.variables)),
                          std::string::npos)
                    << "names the device: " << warning;
            }
            Translation::VariableSet page = operationSet(&device, kind);
            // What the image checks add: the chosen path, for a wrong size
            // the file's, for what is no file its kind.
            page.set("ImageFileName", "/media/it's \"x\" $(y).img");
            page.set("ImageFileBytes", uint64_t(1048576));
            page.set("ImageFileKind", "fkFifo");
            // The ids come from the shipped file and not from a list here, so a new text with one
            // of these prefixes is checked without a change to the test.
            for (const std::string& id : shippedIDs())
            {
                // The settings rows of the benchmark and diagnostic pages
                // show their operation's parameters: only those pages ask.
                if (isPatternRow(id) && Operations::isRepairKind(kind))
                    continue;
                if (startsWith(id, "OperationPage.") || startsWith(id, "Wizard.CheckFailed."))
                    expand(id, page, device.name + ", " + Operations::operationKindName(kind));
            }
        }
    }
    // The image checks that need no device run without one.
    for (const char* id : {"Wizard.CheckFailed.ImageNotAFile", "Wizard.CheckFailed.ImageNotWritable",
                           "Wizard.CheckFailed.ImageNotReadable"})
    {
        // The backup stands for the image operations here. With no device in the set, these
        // messages have to do with the path and the kind of file, and still name the path.
        Translation::VariableSet set = operationSet(nullptr, Operations::okRepairBackup);
        set.set("ImageFileName", "/dev/sda");
        set.set("ImageFileKind", "fkBlockDevice");
        EXPECT_NE(expand(id, set, "no device").find("/dev/sda"), std::string::npos) << id;
    }
}

// The wipe's question speaks of what it wipes: a volume has no partitions
// or volumes of its own.
TEST_F(Expansion, TheWipeWarningOfAVolumeSpeaksOfAVolume)
{
    for (const TextContext& device : FDevices)
    {
        Translation::VariableSet row = device.variables;
        // Only the operation's name is replaced; what tells a volume from a disk in this question
        // comes from the device's own variables.
        row.replace("OperationName", "RepairWipe");
        const std::string warning = expand("SelectOperationPage.OperationWarning", row, device.name);
        const bool volume = device.variables.find("DeviceClass") == "dcLogical";
        // Comparing the two truth values checks both directions at once: for a volume the words
        // must be missing, for a disk they must be there. The loop below asks the reverse of the
        // volume's words.
        for (const char* diskWords : {"partitions", "Its volumes", "this device?"})
            EXPECT_EQ(warning.find(diskWords) == std::string::npos, volume) << device.name << ": " << warning;
        for (const char* volumeWords : {"file system", "The volume is unmounted", "this volume?"})
            EXPECT_EQ(warning.find(volumeWords) != std::string::npos, volume) << device.name << ": " << warning;
    }
}

TEST_F(Expansion, OperationTextsForEveryKindStateAndResult)
{
    const std::vector<std::string> listed = {"OperationList.Header", "OperationList.Status",
                                             "WindowReport.ReportSelectionList.Line1",
                                             "WindowReport.ReportSelectionList.Line2", "WindowReport.HTMLReportEntry"};
    // The report texts stand in both lists, since they are asked for with and without a device;
    // the operation list has separate texts for a device that is gone.
    const std::vector<std::string> gone = {"OperationList.HeaderNoDevice", "OperationList.StatusNoDevice",
                                           "WindowReport.ReportSelectionList.Line1",
                                           "WindowReport.ReportSelectionList.Line2", "WindowReport.HTMLReportEntry"};
    // The missing device takes index 0, so each device sits one place later than in FDevices:
    // devices[1] is FDevices[0], and devices[5] is FDevices[4].
    std::vector<const TextContext*> devices = {nullptr};
    for (const TextContext& device : FDevices)
        devices.push_back(&device);
    // Expands all texts of one combination and names that combination in the context, so a failure
    // can be traced to its kind, state, result and device.
    const auto run = [&](int32_t kind, int32_t state, int32_t result, const TextContext* device) {
        Translation::VariableSet set = operationSet(device, kind);
        exportStatus(state, result, 7250000, 1073741824, 0.5f, set);
        set.set("OperationImageFile", "0123456789ABCDEF0123456789ABCDEF");
        set.set("DeviceImageFile", device ? "FEDCBA9876543210FEDCBA9876543210" : "");
        const std::string context = std::string(device ? device->name : "no device") + ", kind " +
                                    std::to_string(kind) + ", state " + std::to_string(state) + ", result " +
                                    std::to_string(result);
        std::string shown;
        for (const std::string& id : device ? listed : gone)
            shown += expand(id, set, context);
        if (!device)
        {
            EXPECT_NE(shown.find("device no longer listed"), std::string::npos) << context;
        }
        else if (device->name == "hostile disk")
        {
            // The outside text must keep its leading zeros and its exponent form; treated as a
            // number anywhere on the way, it would come out changed.
            EXPECT_NE(shown.find("00123 1E5"), std::string::npos) << context << ": " << shown;
        }
    };
    // Every kind meets every state on every device, 17 x 7 = 119 runs for each, with an error
    // result only in the failed state.
    for (int32_t kind = 0; kind <= 16; ++kind)
        for (int32_t state = 0; state <= 6; ++state)
            for (const TextContext* device : devices)
                run(kind, state, state == Operations::osFailed ? ErrorCodes::resIOError : ErrorCodes::resOK, device);
    // All 41 results are tried in the failed state, but with three kinds and three devices only,
    // which keeps this part at 3 x 41 x 3 = 369 runs.
    for (int32_t kind : {Operations::okBenchmarkRandomRead, Operations::okDiagnosticSequentialWrite,
                         Operations::okRepairWipe})
        for (int32_t result = 0; result <= 40; ++result)
            for (const TextContext* device : {devices[0], devices[1], devices[5]})
                run(kind, Operations::osFailed, result, device);
    // Puts the number of expanded texts into the test's report.
    RecordProperty("expansions", static_cast<int>(FExpansions));
}

TEST_F(Expansion, EveryOtherTextWithItsOwnVariables)
{
    Translation::VariableSet none;
    Translation::VariableSet file;
    file.set("Filename", "/home/user/it's \"a\" <b>$(x)</b>.html");
    Translation::VariableSet saveError = file;
    saveError.set("Error", "Permission denied");
    Translation::VariableSet document;
    document.set("CurrentDateAndTime", "2026/12/12 18:00:00");
    // Texts that take variables of their own, with the set each one needs. The map keeps pointers,
    // so the sets above must live as long as it does.
    const std::map<std::string, const Translation::VariableSet*> own = {
        {"ReportWindow.OverwriteWarningMessage", &file},
        {"WindowReport.SaveErrorMessage", &saveError},
        {"WindowReport.HTMLDocument", &document}};
    size_t plain = 0;
    for (const std::string& id : shippedIDs())
    {
        const auto found = own.find(id);
        const Translation::VariableSet& variables = found != own.end() ? *found->second : none;
        // Calls the translation directly, since expand() would fail each text that lacks its
        // device or operation here; such a text is passed over instead.
        const std::string text = FTexts.text(id, &variables);
        // Texts that need a device or an operation are checked above.
        if (faultIn(text).empty())
        {
            EXPECT_FALSE(text.empty()) << id;
            ++plain;
        }
    }
    // Keeps the loop from passing by skipping: more than 200 texts must have come through without
    // a fault.
    EXPECT_GT(plain, 200u);
    // The quotes, tags and "$(x)" in the file name must reach the message unchanged.
    EXPECT_NE(FTexts.text("ReportWindow.OverwriteWarningMessage", &file).find(file.find("Filename")), std::string::npos);
    for (const std::string& name : resultNames())
        EXPECT_EQ(faultIn(FTexts.text("Result." + name)), "") << name;
    // The loop above would pass over a fault in these texts without a word, so here each must be
    // free of faults with its own set.
    for (const auto& [id, variables] : own)
        EXPECT_EQ(faultIn(FTexts.text(id, variables)), "") << id;
}

} // namespace
} // namespace TextsTest
