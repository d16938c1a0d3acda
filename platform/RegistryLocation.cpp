#include "platform/Registry.h"

#include "core/InvokingUser.h"

#include <cstdlib>

namespace Platform
{

namespace
{

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string userConfigFolder()
{
    const std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    return registryUserHome() + "/.config";
}

} // namespace

std::string registryUserHome()
{
    return Utils::userHome();
}

const char* registryRootName(ERegistryRoot root)
{
    return root == rtCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string registryHivePath(ERegistryRoot root)
{
    const std::string file = std::string("/") + registryRootName(root) + ".xml";
    const std::string moved = environment("KIVAPX_REGISTRY_DIR");
    if (!moved.empty())
        return moved + file;
    if (root == rtCurrentUser)
        return userConfigFolder() + "/kivapx/registry" + file;
    return "/var/lib/kivapx/registry" + file;
}

} // namespace Platform
