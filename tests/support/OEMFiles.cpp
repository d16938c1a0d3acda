/*
 * Turns pairs of path and payload into a tree of groups, which saveOEMBlob writes into a memory
 * stream; writeOEMFile puts the same bytes on disk. An empty blob stands for failure.
 */
#include "tests/support/OEMFiles.h"

#include "oem/OEMRoot.h"
#include "tests/support/MemoryStreams.h"

#include <fstream>

namespace TestSupport
{

std::vector<OEMSetting> startableOEM(const std::string& registryKey)
{
    return {{"Settings/AppDataPath", OEMPayload("KIVAPX\\Test")},
            {"Settings/RegistryPath", OEMPayload("HKCU\\Software\\KIVTest\\" + registryKey)},
            {"Settings/Translation/LanguagePreference", OEMPayload("en,any")}};
}

std::vector<uint8_t> oemBlob(const std::vector<OEMSetting>& values)
{
    OEMRoot holder;
    for (const OEMSetting& setting : values)
    {
        OEM::Group* group = holder.root();
        std::string rest = setting.path;
        // Each part before a slash is a group, and the remainder names the value:
        // "Settings/Translation/LanguagePreference" walks two groups. Groups already there are
        // reused, so settings with a common prefix share them.
        for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/'))
        {
            const std::string name = rest.substr(0, slash);
            group = group->hasGroup(name) ? group->group(name) : group->addGroup(name);
            rest = rest.substr(slash + 1);
        }
        group->addValue(rest, setting.payload);
    }
    GrowingMemoryStream out;
    if (!saveOEMBlob(holder, out))
        return {};
    return out.bytes();
}

bool writeOEMFile(const std::string& path, const std::vector<OEMSetting>& values)
{
    const std::vector<uint8_t> bytes = oemBlob(values);
    // Opened before the blob is checked: when it is empty, the file is still created or truncated,
    // and the result is false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && out.good();
}

} // namespace TestSupport
