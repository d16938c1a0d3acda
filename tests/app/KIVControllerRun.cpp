/*
 * Sets up a private folder with its own environment and OEM file, changes into it and starts a
 * controller there, then undoes this in reverse. The OEM file must be in place before
 * enterFolder(), which ends in start().
 */
#include "tests/app/KIVControllerRun.h"

#include "tests/support/gui/TestImages.h"

#include <filesystem>
#include <unistd.h>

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

KIVControllerRun::KIVControllerRun()
    : FHome("HOME", FDir.file("home").c_str()), FData("XDG_DATA_HOME", FDir.file("data").c_str()),
      FLanguage("LANGUAGE", "en")
{
}

KIVControllerRun::KIVControllerRun(std::vector<TestSupport::OEMSetting> oem, bool withSettings) : KIVControllerRun()
{
    // Leaving out the registry path gives a controller without a settings tree.
    for (TestSupport::OEMSetting& setting : TestSupport::startableOEM("KIVControllerTest"))
        if (withSettings || setting.path != "Settings/RegistryPath")
            oem.push_back(std::move(setting));
    TestSupport::writeOEMFile(FDir.file("KIV.OEM"), oem);
    enterFolder();
}

KIVControllerRun::KIVControllerRun(const OEMFileCopy& oemFile) : KIVControllerRun()
{
    std::filesystem::copy_file(oemFile.path, FDir.file("KIV.OEM"));
    enterFolder();
}

void KIVControllerRun::enterFolder()
{
    char current[4096];
    FOldDir = ::getcwd(current, sizeof(current)) ? current : "/";
    // An empty FOldDir means the folder was not entered, so the destructor has nowhere to go back
    // to.
    if (::chdir(FDir.path().c_str()) != 0)
        FOldDir.clear();
    start();
}

KIVControllerRun::~KIVControllerRun()
{
    // The controller goes first, while its folder and environment still exist; the members are
    // destroyed after this body.
    stop();
    if (!FOldDir.empty() && ::chdir(FOldDir.c_str()) != 0)
        FOldDir.clear();
}

TestKIVController& KIVControllerRun::start()
{
    stop();
    FController = std::make_unique<TestKIVController>();
    FController->setDeviceManagerFactory([this] {
        auto* manager = new ScriptedDeviceManager;
        // Copies the script as it is when the manager is created.
        manager->onRescan = script;
        return manager;
    });
    FController->init();
    return *FController;
}

void KIVControllerRun::stop()
{
    if (FController)
        FController->closeSplash();
    FController.reset();
}

} // namespace AppTest
