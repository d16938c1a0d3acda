/*
 * Builds the content a test start of the program needs and writes it to disk. Settings and texts
 * are first made in memory as a list and a map, which a test may change before both go to the
 * writer, which puts them into one folder. Replacing a setting goes through removal, so a changed
 * path stands in the list once. Nothing is kept between calls.
 */
#include "tests/app/gui/ProgramContent.h"

#include "tests/app/TestKIVController.h"
#include "tests/app/gui/DialogContent.h"
#include "tests/translation/LanguageFiles.h"

#include <algorithm>
#include <filesystem>

namespace MainTest
{

namespace
{

// Each name becomes part of both a picture path and a text id, so a name added here gets its
// picture and its caption together.
constexpr const char* buttonNames[] = {"Options", "Diagnostics", "Benchmark", "Repair", "Report", "Help",
                                       "About",   "Rescan",      "Exit",      "Start",  "Cancel"};

} // namespace

// Settings are appended without a look for an earlier one of the same path; a caller that wants
// another value uses setOEM on the result.
std::vector<TestSupport::OEMSetting> mainWindowOEM(const std::string& registryKey)
{
    std::vector<TestSupport::OEMSetting> oem = TestSupport::startableOEM(registryKey);
    for (TestSupport::OEMSetting& setting : AppTest::iconOEM())
        oem.push_back(std::move(setting));
    // Two switches per type, both on: "Floppy" gives IncludePhysicalFloppy and
    // IncludeLogicalFloppy.
    for (const char* type : {"Unknown", "FixedDisk", "RemovableDisk", "CDDVD", "Floppy", "Other"})
    {
        oem.push_back({std::string("Settings/Devices/IncludePhysical") + type, OEMPayload(true)});
        oem.push_back({std::string("Settings/Devices/IncludeLogical") + type, OEMPayload(true)});
    }
    // The pair fixes the numbers as int32_t, so every payload below is made from that type.
    const std::pair<const char*, int32_t> sizes[] = {
        {"UI/Config/MainWindow/MinWindowWidth", 720},   {"UI/Config/MainWindow/MinWindowHeight", 520},
        {"UI/Config/MainWindow/MinSplitterPaneSize", 120}, {"UI/Config/MainWindow/DefaultSplitterPosition", 330},
        {"UI/Config/ButtonBar/ButtonLabelWidth", 64},   {"UI/Config/ButtonBar/ButtonAreaHeight", 70},
        {"UI/Config/DeviceList/ItemHeight", 44},        {"UI/Config/DeviceList/IconWidth", 40},
        {"UI/Config/DeviceList/LineCount", 2},          {"UI/Config/DeviceList/VerticalTextBorder", 2},
        {"UI/Config/DeviceList/HorizontalTextBorder", 4}, {"UI/Config/OperationList/ItemHeight", 38},
        {"UI/Config/OperationList/IconWidth", 32},      {"UI/Config/OperationList/VerticalSpace", 2},
        {"UI/Config/OperationList/HorizontalSpace", 4}};
    for (const auto& [path, value] : sizes)
        oem.push_back({path, OEMPayload(value)});
    // "Exit" gives UI/Graphics/WindowMain/ButtonExit/Normal; of the button states only Normal gets
    // a picture here.
    for (const char* name : buttonNames)
        oem.push_back({std::string("UI/Graphics/WindowMain/Button") + name + "/Normal", AppTest::pngPayload(32)});
    return oem;
}

std::map<std::string, std::string> mainWindowTexts()
{
    std::map<std::string, std::string> texts = {{"WindowMain.Title", "KIVAPX test window"},
                                                {"WindowMain.HelpURL", "help/index.html"}};
    for (const char* name : buttonNames)
        texts[std::string("WindowMain.Button") + name] = std::string("Caption ") + name;
    // The line number stands in id and text alike: 3 gives PhysicalDeviceInfoLine3 with "Disk 3
    // $(HardwareModel)". The $(...) part is written as it stands.
    for (int line = 1; line <= 6; ++line)
    {
        const std::string n = std::to_string(line);
        texts["WindowMain.PhysicalDeviceInfoLine" + n] = "Disk " + n + " $(HardwareModel)";
        texts["WindowMain.LogicalDeviceInfoLine" + n] = "Volume " + n + " $(VolumeLabel)";
    }
    return texts;
}

bool writeProgramContent(const std::string& folder, const std::vector<TestSupport::OEMSetting>& oem,
                         const std::map<std::string, std::string>& texts)
{
    std::string strings;
    // The map yields its ids in sorted order, so equal texts give the same entries in the same
    // order.
    for (const auto& [id, text] : texts)
        strings += GuiTest::stringEntry(id, text) + "\n";
    std::error_code error;
    // Makes the folder itself too if need be; one that exists already is no error, and a failure
    // lands in the code instead of throwing.
    std::filesystem::create_directories(folder + "/lng", error);
    TranslationTest::writeText(folder + "/lng/en.lng", TranslationTest::languageFile("en", "", strings));
    // After a folder error the OEM file is not tried.
    return !error && TestSupport::writeOEMFile(folder + "/KIV.OEM", oem);
}

// The setting moves to the end of the list even if it was there before. Path and payload must not
// refer into the list, since the removal shifts or destroys its elements before they are copied.
void setOEM(std::vector<TestSupport::OEMSetting>& oem, const std::string& path, const OEMPayload& payload)
{
    removeOEM(oem, path);
    oem.push_back({path, payload});
}

// Takes out every setting whose path matches exactly and keeps the others in order; a path not
// found changes nothing.
void removeOEM(std::vector<TestSupport::OEMSetting>& oem, const std::string& path)
{
    oem.erase(std::remove_if(oem.begin(), oem.end(),
                             [&path](const TestSupport::OEMSetting& setting) { return setting.path == path; }),
              oem.end());
}

} // namespace MainTest
