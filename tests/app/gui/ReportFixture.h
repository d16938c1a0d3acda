#pragma once

#include "tests/app/TestKIVController.h"
#include "tests/app/gui/StubOperation.h"

#include <wx/colour.h>

#include <map>
#include <string>
#include <vector>

namespace GuiTest
{

// A language file's String element, the value escaped for XML.
std::string stringEntry(const std::string& id, const std::string& value);

// The colours of the test's named styles.
extern const wxColour plainBackground;
extern const wxColour selectedBackground;
extern const wxColour barLeft;
extern const wxColour barBorder;
extern const wxColour barRight;

// Fixed disks and volumes listed; physical devices get an 8-pixel icon,
// volumes none; the operation pictures of `pictures`; styles for every grid.
std::vector<TestSupport::OEMSetting> reportOEM(std::vector<TestSupport::OEMSetting> extra = {});
// The 16-pixel PNG of one colour as an OEM setting.
TestSupport::OEMSetting pngSetting(const std::string& path, const wxColour& colour, int size = 16);

// The controller with a disk "/dev/sda" (vendor, model) and a volume
// "/dev/sda1" (label) listed and the English strings given.
class ReportRun
{
public:
    ReportRun(std::vector<TestSupport::OEMSetting> oem, const std::string& strings);

    KIVController& controller() { return *FRun; }
    Operations::OperationManager& operations() { return FRun->getOperationManager(); }
    StubOperation& add(Operations::OperationKind kind, const std::string& device,
                       std::map<std::string, std::string> extra = {});
    // Lists the devices afresh with the script's current values.
    void rescan() { FRun->refreshDevices(); }

    std::string diskModel = "Model";
    std::string volumeLabel = "Label";
    bool listVolume = true;

private:
    AppTest::KIVSandbox FRun;
};

} // namespace GuiTest
