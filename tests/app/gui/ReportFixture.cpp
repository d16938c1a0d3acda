/*
 * Supplies the report tests with OEM settings, colours and a scripted disk. reportOEM puts default
 * settings together and appends the caller's; ReportRun starts an application run on such a list,
 * installs the device script, refreshes the devices and sets the English strings. Operations are
 * added afterwards and stay with the run's operation manager.
 */
#include "tests/app/gui/ReportFixture.h"

#include "tests/framework/gui/TranslatedStrings.h"
#include "tests/support/gui/TestImages.h"

namespace GuiTest
{

// The five colours all differ, so the colour of a pixel tells which style painted it.
const wxColour plainBackground(0x10, 0x20, 0x30);
const wxColour selectedBackground(0x30, 0x90, 0x30);
const wxColour barLeft(0xC0, 0x20, 0x20);
const wxColour barBorder(0x20, 0x20, 0xC0);
const wxColour barRight(0xE0, 0xE0, 0x20);

namespace
{

// Packs the colour with red in the lowest byte: (0x10, 0x20, 0x30) becomes 0x302010.
OEMPayload colourPayload(const wxColour& colour)
{
    return OEMPayload(static_cast<int32_t>(colour.Red() | colour.Green() << 8 | colour.Blue() << 16));
}

void addStyle(std::vector<TestSupport::OEMSetting>& oem, const std::string& name, const wxColour& background,
              const wxColour& border = *wxBLACK)
{
    oem.push_back({"UI/Styles/" + name + "/BackgroundColor", colourPayload(background)});
    oem.push_back({"UI/Styles/" + name + "/TextColor", colourPayload(*wxWHITE)});
    oem.push_back({"UI/Styles/" + name + "/BorderColor", colourPayload(border)});
    oem.push_back({"UI/Styles/" + name + "/Font/Name", OEMPayload("DejaVu Sans")});
    oem.push_back({"UI/Styles/" + name + "/Font/Size", OEMPayload(int32_t(10))});
    oem.push_back({"UI/Styles/" + name + "/Font/Bold", OEMPayload(false)});
    oem.push_back({"UI/Styles/" + name + "/Font/Italics", OEMPayload(false)});
    oem.push_back({"UI/Styles/" + name + "/Font/Underline", OEMPayload(false)});
}

} // namespace

// stringEntry: the one of DialogContent.cpp, which the dialog tests share.

TestSupport::OEMSetting pngSetting(const std::string& path, const wxColour& colour, int size)
{
    const std::vector<uint8_t> png =
        TestSupport::encodeImage(TestSupport::solidImage(size, size, colour), wxBITMAP_TYPE_PNG);
    return {path, OEMPayload(png.data(), png.size())};
}

std::vector<TestSupport::OEMSetting> reportOEM(std::vector<TestSupport::OEMSetting> extra)
{
    std::vector<TestSupport::OEMSetting> oem = {
        {"Settings/Devices/IncludePhysicalFixedDisk", OEMPayload(true)},
        {"Settings/Devices/IncludeLogicalFixedDisk", OEMPayload(true)},
        {"UI/Config/DeviceList/Icons/A/DeviceClass", OEMPayload("^dcPhysical$")},
        pngSetting("UI/Config/DeviceList/Icons/A/Image", *wxRED, 8),
    };
    for (const char* grid : {"DeviceList", "OperationList", "ReportSelectionList"})
    {
        addStyle(oem, grid, plainBackground);
        addStyle(oem, std::string(grid) + "Selection", selectedBackground);
    }
    // Only the left bar gets a border colour of its own; the right one falls back to black.
    addStyle(oem, "ProgressBarLeft", barLeft, barBorder);
    addStyle(oem, "ProgressBarRight", barRight);
    for (TestSupport::OEMSetting& setting : extra)
        oem.push_back(std::move(setting));
    return oem;
}

ReportRun::ReportRun(std::vector<TestSupport::OEMSetting> oem, const std::string& strings)
    : FRun(AppTest::kivContent(std::move(oem)))
{
    // The script reads diskModel, listVolume and volumeLabel each time it runs, so a changed field
    // takes effect with the next device refresh. It holds this, so the ReportRun must stay at its
    // address.
    FRun->script = [this](AppTest::ScriptedDeviceManager& manager) {
        AppTest::ScriptedPhysicalDevice& disk = manager.addDisk("/dev/sda");
        disk.vendor = "Vendor";
        disk.model = diskModel;
        if (listVolume)
        {
            disk.volumes = {"/dev/sda1"};
            manager.addVolume("/dev/sda1").label = volumeLabel;
        }
    };
    // The script has to be in place by now, since this refresh lists the devices from it.
    FRun->refreshDevices();
    FrameworkTest::setEnglishStrings(*FRun, strings);
}

StubOperation& ReportRun::add(Operations::OperationKind kind, const std::string& device,
                              std::map<std::string, std::string> extra)
{
    auto* operation = new StubOperation(kind, device, std::move(extra));
    // Nothing here deletes the operation; the manager holds it, and the returned reference is good
    // only as long as it does.
    FRun->getOperationManager().add(operation);
    return *operation;
}

} // namespace GuiTest
