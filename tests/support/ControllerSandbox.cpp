#include "tests/support/ControllerSandbox.h"

#include <filesystem>

#include <unistd.h>

namespace TestSupport
{

SandboxFolder::SandboxFolder(const SandboxContent& content)
    : FHomePath(FDir.file("home")), FHome("HOME", FHomePath.c_str()),
      FConfig("XDG_CONFIG_HOME", FDir.file("config").c_str()), FData("XDG_DATA_HOME", FDir.file("data").c_str()),
      FLanguage("LANGUAGE", "en")
{
    if (!content.oemFile.empty())
        std::filesystem::copy_file(content.oemFile, FDir.file("KIV.OEM"));
    else
    {
        std::vector<OEMSetting> oem = content.oem;
        if (!content.startable.empty())
            for (OEMSetting& setting : startableOEM(content.startable))
                if (content.withSettings || setting.path != "Settings/RegistryPath")
                    oem.push_back(std::move(setting));
        writeOEMFile(FDir.file("KIV.OEM"), oem);
    }
    if (content.prepare)
        content.prepare(FDir);
    char current[4096];
    FOldDir = ::getcwd(current, sizeof(current)) ? current : "/";
    if (::chdir(FDir.path().c_str()) != 0)
        FOldDir.clear();
}

SandboxFolder::~SandboxFolder()
{
    if (!FOldDir.empty() && ::chdir(FOldDir.c_str()) != 0)
        FOldDir.clear();
}

} // namespace TestSupport
