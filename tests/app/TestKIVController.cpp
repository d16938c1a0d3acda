/*
 * Builds the small OEM values a controller test needs, and a controller that starts from its
 * constructor with devices made by a script instead of the machine's own.
 */
#include "tests/app/TestKIVController.h"

#include "tests/support/gui/TestImages.h"

#include <utility>

namespace AppTest
{

OEMPayload pngPayload(int size)
{
    const std::vector<uint8_t> png = TestSupport::encodeImage(TestSupport::solidImage(size, size, *wxBLUE), wxBITMAP_TYPE_PNG);
    return OEMPayload(png.data(), png.size());
}

std::vector<TestSupport::OEMSetting> iconOEM()
{
    return {{"UI/Config/DeviceList/Icons/Z/Image", pngPayload(16)}};
}

TestSupport::SandboxContent kivContent(std::vector<TestSupport::OEMSetting> oem, bool withSettings)
{
    return {.oem = std::move(oem), .startable = "KIVControllerTest", .withSettings = withSettings};
}

TestKIVController::TestKIVController() : KIVController(true, false)
{
    setDeviceManagerFactory([this] {
        auto* manager = new ScriptedDeviceManager;
        // Read when the factory runs, not when it is set, so a manager gets the script of that
        // moment.
        manager->onRescan = script;
        return manager;
    });
    init();
}

} // namespace AppTest
